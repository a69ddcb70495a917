/*
 * Turns the JSON bytes of a status file into a list of recent sessions. The outer structure is
 * checked first and any mismatch gives an empty list; after that, elements are judged one by one,
 * and optional fields fall back to defaults. Accepted sessions are sorted by their raw time
 * stamps, which are then dropped from the result.
 */
#include "ActivityStatus.h"

#include "EpochSeconds.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <cmath>
#include <limits>

namespace ondrel::formats {
namespace {

constexpr double recentWindowSeconds = 300;

// A missing value or one of another type gives the fallback, but an empty string is kept.
QString stringOr(const QJsonValue &value, const QString &fallback)
{
    return value.isString() ? value.toString() : fallback;
}

// Negative or unreadable counts are 0; counts past the type's range stop at its end.
quint64 byteCountFrom(const QJsonValue &value)
{
    const double number = value.toDouble();
    if (!value.isDouble() || std::isnan(number) || number <= 0)
        return 0;
    // As a double the maximum rounds up to 2^64, which the type cannot hold, so equality must be
    // caught here too; converting it would be undefined. Smaller values lose their fraction:
    // 1536.9 becomes 1536.
    if (number >= static_cast<double>(std::numeric_limits<quint64>::max()))
        return std::numeric_limits<quint64>::max();
    return static_cast<quint64>(number);
}

// Keeps the time as the number that was read, because QDateTime holds whole milliseconds and could
// make two close times equal.
struct TimedSession {
    double lastSeen;
    ActiveViewerSession session;
};

} // namespace

QList<ActiveViewerSession> recentViewerSessions(const QByteArray &bytes, const QDateTime &now)
{
    // Malformed or empty input yields a null document, which the object check below turns away.
    const QJsonDocument document = QJsonDocument::fromJson(bytes);
    if (!document.isObject())
        return {};
    const QJsonValue sessions = document.object().value(QLatin1String("sessions"));
    if (!sessions.isArray())
        return {};
    const QJsonArray array = sessions.toArray();
    // One stray element makes the whole list unreadable, not just that element.
    if (!std::all_of(array.begin(), array.end(), [](const QJsonValue &item) { return item.isObject(); }))
        return {};

    // Dividing as a double keeps the milliseconds, so the age is compared in fractions of a
    // second.
    const double nowSeconds = static_cast<double>(now.toMSecsSinceEpoch()) / 1000.0;
    QList<TimedSession> accepted;
    for (const QJsonValue &item : array) {
        const QJsonObject object = item.toObject();
        const QJsonValue username = object.value(QLatin1String("username"));
        const QJsonValue ip = object.value(QLatin1String("ip"));
        const QJsonValue lastSeen = object.value(QLatin1String("lastSeen"));
        if (!username.isString() || !ip.isString() || !lastSeen.isDouble())
            continue;
        const double seen = lastSeen.toDouble();
        // At a current time of 1000.5, a session seen at 701 is 299.5 old and stays, while one
        // seen at 700.5 is exactly 300 old and goes. A future time gives a negative age and
        // passes; the negated test also rejects NaN.
        if (!(nowSeconds - seen < recentWindowSeconds))
            continue;
        ActiveViewerSession session;
        session.username = username.toString();
        session.ip = ip.toString();
        session.role = stringOr(object.value(QLatin1String("role")), QStringLiteral("viewer"));
        // Anything but a JSON boolean counts as false, even the number 1 or the string "true".
        session.remote = object.value(QLatin1String("remote")).toBool(false);
        session.state = stringOr(object.value(QLatin1String("state")), QStringLiteral("Browsing"));
        session.title = stringOr(object.value(QLatin1String("title")), {});
        session.quality = stringOr(object.value(QLatin1String("quality")), {});
        session.lastSeen = dateFromEpochSeconds(seen);
        session.bytesSent = byteCountFrom(object.value(QLatin1String("bytesSent")));
        accepted.append({seen, std::move(session)});
    }

    // Stability is what keeps sessions with equal times in file order; std::sort would not promise
    // that.
    std::stable_sort(accepted.begin(), accepted.end(),
                     [](const TimedSession &a, const TimedSession &b) { return a.lastSeen > b.lastSeen; });
    QList<ActiveViewerSession> result;
    result.reserve(accepted.size());
    for (TimedSession &timed : accepted)
        result.append(std::move(timed.session));
    return result;
}

} // namespace ondrel::formats
