#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>

namespace ondrel {

// One recently active viewer session as the backend reports it.
struct ActiveViewerSession {
    QString username;
    QString role;
    QString ip;
    bool remote = false;
    QString state;
    QString title;
    QString quality;
    QDateTime lastSeen;
    quint64 bytesSent = 0;

    // Sessions of one user from one address share an identity.
    QString id() const { return username + u'|' + ip; }
    friend bool operator==(const ActiveViewerSession &, const ActiveViewerSession &) = default;
};

namespace formats {

// The file holds the sessions of the last five minutes, a few hundred bytes each; a larger one is
// not the backend's.
inline constexpr qint64 activityStatusSizeLimit = qint64(4) << 20;

// The sessions of the backend's "activity-status.json" seen less than five minutes before
// `now` (a time stamp in the future counts), newest first; equal times keep the file's order.
// Bytes that are not a JSON object with an array of objects under "sessions" give none; a
// session without a string "username" and "ip" and a numeric "lastSeen" is skipped.
QList<ActiveViewerSession> recentViewerSessions(const QByteArray &bytes, const QDateTime &now);

} // namespace formats
} // namespace ondrel
