// The update check: asks the release feed whether a newer version exists and reports the answer
// in one line. Nothing is downloaded or installed.
#include "AppState.h"

#include "SettingsKeys.h"
#include "formats/UpdateFeed.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTimer>
#include <QUrl>

#include <memory>

namespace ondrel {
namespace {

constexpr qint64 secondsBetweenAutomaticChecks = 86'400;

// One check in flight: the body read so far, and whether the time allowed ran out.
struct FeedFetch {
    QByteArray body;
    bool timedOut = false;
};

// Takes what the reply holds now, up to one byte past the limit, which is enough to tell that
// the body is too large.
void takeBody(QNetworkReply &reply, FeedFetch &fetch)
{
    const qint64 room = formats::feedReplySizeLimit + 1 - fetch.body.size();
    if (room > 0)
        fetch.body += reply.read(room);
}

} // namespace

void AppState::checkForUpdatesIfDue()
{
    const QDateTime now = m_now();
    const std::optional<QDateTime> lastCheck = m_defaults.date(keys::lastUpdateCheck);
    // A stored date in the future counts as recent too.
    if (lastCheck && lastCheck->secsTo(now) < secondsBetweenAutomaticChecks)
        return;
    // Stored first, so that a failing check is not repeated at every launch of the day.
    m_defaults.set(keys::lastUpdateCheck, now);
    checkForUpdates();
}

void AppState::checkForUpdates()
{
    const QString version = m_buildVersion.isEmpty() ? QStringLiteral("Development") : m_buildVersion;
    const QUrl feed(m_updateFeedURL, QUrl::StrictMode);
    if (m_updateFeedURL.isEmpty() || !feed.isValid() || feed.isRelative()) {
        updateStatusText.set(QStringLiteral("Development build ") + version
                             + QStringLiteral(" · update feed not configured yet"));
        return;
    }
    updateStatusText.set(QStringLiteral("Checking…"));

    QNetworkReply *reply = network()->get(QNetworkRequest(feed));
    auto fetch = std::make_shared<FeedFetch>();
    // The body is taken as it comes, so that a large one is never held whole: past the limit
    // the check ends.
    connect(reply, &QNetworkReply::readyRead, reply, [reply, fetch] {
        takeBody(*reply, *fetch);
        if (fetch->body.size() > formats::feedReplySizeLimit)
            reply->abort();
    });
    // One deadline for the whole check: a feed that sends a byte now and then would otherwise
    // keep it going, as each byte restarts Qt's own transfer time-out.
    auto *deadline = new QTimer(reply);
    deadline->setSingleShot(true);
    connect(deadline, &QTimer::timeout, reply, [reply, fetch] {
        fetch->timedOut = true;
        reply->abort();
    });
    deadline->start(m_updateCheckTimeLimit);
    // The reply belongs to the state's network manager: it goes away with the state, and its
    // signals with it.
    connect(reply, &QNetworkReply::finished, this, [this, reply, fetch, deadline, version] {
        deadline->stop();
        reply->deleteLater();
        if (fetch->timedOut) {
            updateStatusText.set(QStringLiteral("Update check failed: The request timed out."));
            return;
        }
        // A body past the limit is invalid whatever else happened; an HTTP error status still
        // carries a body, which decides; only a failed transport leaves no status at all.
        takeBody(*reply, *fetch);
        const bool answered = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid();
        if (fetch->body.size() <= formats::feedReplySizeLimit && !answered
            && reply->error() != QNetworkReply::NoError) {
            updateStatusText.set(QStringLiteral("Update check failed: ") + reply->errorString());
            return;
        }
        updateStatusText.set(formats::updateStatusForReply(fetch->body, version));
    });
}

} // namespace ondrel
