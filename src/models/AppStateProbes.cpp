// The health check of the local server, the two-second refresh timer, the daily library
// refresh and the sleep prevention while serving.
#include "AppState.h"

#include "SettingsKeys.h"
#include "platform/SleepActivity.h"
#include "platform/SleepInhibitor.h"

#include <QCoroNetworkReply>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QPointer>
#include <QTimer>

namespace ondrel {
namespace {

// Asks the local server's login page for an answer and turns it into the published running state,
// remote readiness and status text. The requests share one network manager, made on first use, and
// differ in their time-out and in how the answer is delivered: to a callback, to a coroutine or to
// applyProbeResult. A repeating timer drives the last of these along with the index and scan
// refreshes, and a tick counter spaces out the slower work. The daily refresh and the sleep
// prevention both depend on the running state.
constexpr int healthCheckTimeoutMs = 800;
constexpr int healthyAsyncTimeoutMs = 900;
constexpr int probeTimeoutMs = 1200;
constexpr int refreshIntervalMs = 2000;
constexpr int scheduledRefreshHour = 3;

QNetworkRequest healthRequest(int timeoutMs)
{
    QNetworkRequest request(QUrl(QStringLiteral("http://127.0.0.1:8000/login")));
    request.setTransferTimeout(timeoutMs);
    // A redirect to the sign-in page is an answer too; Qt would follow it by default.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    return request;
}

bool isHealthy(QNetworkReply *reply)
{
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // One unsigned comparison accepts 200 to 399: 302 gives 102 and passes, 404 gives 204 and
    // fails, and 199 gives -1, which wraps to a huge value and fails too. A request that got no
    // HTTP answer has no status and is unhealthy.
    return status.isValid() && static_cast<unsigned>(status.toInt() - 200) < 200u;
}

} // namespace

QNetworkAccessManager *AppState::network()
{
    if (!m_network) {
        m_network = new QNetworkAccessManager(this);
        // Through a proxy, the loopback address would mean the proxy's own machine.
        m_network->setProxy(QNetworkProxy::NoProxy);
    }
    return m_network;
}

void AppState::checkLocalServerHealth(std::function<void(bool)> completion)
{
    QNetworkReply *reply = network()->get(healthRequest(healthCheckTimeoutMs));
    connect(reply, &QNetworkReply::finished, this, [reply, completion = std::move(completion)] {
        reply->deleteLater();
        completion(isHealthy(reply));
    });
}

QCoro::Task<bool> AppState::localServerHealthyAsync()
{
    // The reply belongs to the manager and the manager to this object, so either may be gone when
    // the coroutine resumes. Both pointers are checked before they are used.
    QPointer<AppState> self(this);
    QPointer<QNetworkReply> reply = network()->get(healthRequest(healthyAsyncTimeoutMs));
    co_await qCoro(reply.data()).waitForFinished();
    if (!self || !reply)
        co_return false;
    reply->deleteLater();
    co_return isHealthy(reply);
}

void AppState::probeServer()
{
    QNetworkReply *reply = network()->get(healthRequest(probeTimeoutMs));
    connect(reply, &QNetworkReply::finished, this, [this, reply] {
        reply->deleteLater();
        applyProbeResult(isHealthy(reply));
    });
}

void AppState::applyProbeResult(bool healthy)
{
    if (healthy) {
        serverRunning.update(true);
        if (libraryMovies().isEmpty())
            backendStatusText.update(QStringLiteral("Running • scanning library"));
    } else if (!m_serverProcess) {
        // While an own child exists it may still be starting; its end is reported elsewhere.
        serverRunning.update(false);
    }
    // Derived after serverRunning has been updated, so that readiness and the summary reflect this
    // probe.
    secureRemoteAccessReady.update(serverRunning() && adminConfigured() && duckDNSConfigured() && caddyRunning());
    remoteStatusText.update(remoteAccessSummary());
}

void AppState::startRefreshTimer()
{
    // A second call replaces the timer, so two never tick side by side.
    if (m_refreshTimer) {
        m_refreshTimer->stop();
        m_refreshTimer->deleteLater();
    }
    m_refreshTimer = new QTimer(this);
    m_refreshTimer->setInterval(refreshIntervalMs);
    connect(m_refreshTimer, &QTimer::timeout, this, &AppState::refreshTick);
    m_refreshTimer->start();
}

void AppState::refreshTick()
{
    refreshLibraryIndex(false);
    refreshScanProgress();
    probeServer();
    ++m_folderCheckCounter;
    // With a tick every 2 seconds, this runs about every 10 seconds and the schedule check below
    // about every 60.
    if (m_folderCheckCounter % 5 == 0) {
        refreshFolderAvailability(true);
        refreshDiagnostics(m_diagnosticsShown ? DiagnosticsScope::everything : DiagnosticsScope::activity);
    }
    if (m_folderCheckCounter % 30 == 0)
        checkScheduledLibraryRefresh();
}

void AppState::checkScheduledLibraryRefresh()
{
    if (!scheduledLibraryRefreshEnabled() || !serverRunning())
        return;
    const QDateTime now = m_now().toLocalTime();
    // The refresh is due from 03:00 local time onwards, not just at that hour: a server first
    // running at 15:00 still gets that day's refresh.
    if (now.time().hour() < scheduledRefreshHour)
        return;
    const std::optional<QDateTime> last = m_defaults.date(keys::lastScheduledScanDate);
    if (last && last->toLocalTime().date() == now.date())
        return;
    // Stored before the request, so that the next check, a minute later, finds today's date and
    // does not ask again.
    m_defaults.set(keys::lastScheduledScanDate, now);
    requestLibraryRescan(QStringLiteral("Scheduled daily library refresh started."));
}

void AppState::updateSleepPrevention()
{
    if (keepMacAwakeWhileServing() && serverRunning()) {
        // The handle is kept, so repeated calls while serving do not begin a second inhibition.
        if (!m_sleepActivity)
            m_sleepActivity = platform::beginIdleSleepInhibition(QStringLiteral("Ondrel is serving your media library"));
    } else {
        m_sleepActivity.reset();
    }
}

} // namespace ondrel
