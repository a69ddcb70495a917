// The update check: asks the release feed whether a newer version exists and reports the answer
// in one line. Nothing is downloaded or installed.
#include "AppState.h"

#include "SettingsKeys.h"
#include "formats/UpdateFeed.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QUrl>

namespace ondrel {
namespace {

// Qt waits for ever by default; a feed that never answers must not leave "Checking…" for good.
constexpr int feedTimeoutMs = 60'000;
constexpr qint64 secondsBetweenAutomaticChecks = 86'400;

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

    QNetworkRequest request(feed);
    request.setTransferTimeout(feedTimeoutMs);
    QNetworkReply *reply = network()->get(request);
    // The reply belongs to the state's network manager: it goes away with the state, and its
    // signal with it.
    connect(reply, &QNetworkReply::finished, this, [this, reply, version] {
        reply->deleteLater();
        // An HTTP error status still carries a body, which decides; only a failed transport
        // leaves no status at all.
        const bool answered = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid();
        if (!answered && reply->error() != QNetworkReply::NoError) {
            updateStatusText.set(QStringLiteral("Update check failed: ") + reply->errorString());
            return;
        }
        updateStatusText.set(formats::updateStatusForReply(reply->readAll(), version));
    });
}

} // namespace ondrel
