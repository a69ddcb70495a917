// The start-up sequence that runs once the window is on screen: backend folder, runtimes,
// cached library, configured services, then the first status of everything.
#include "AppState.h"

#include "platform/Background.h"
#include "platform/LoginItem.h"
#include "platform/OndrelError.h"
#include "platform/OwnedSleep.h"

#include <QCoroFuture>
#include <QCoroTask>
#include <QPointer>
#include <QtConcurrent>

#include <chrono>

using namespace std::chrono_literals;

namespace ondrel {
namespace {

constexpr auto serverPollInterval = 350ms;
constexpr auto libraryPollInterval = 650ms;
constexpr auto remoteStatusPollInterval = 120ms;
constexpr auto finalisingPause = 450ms;
constexpr auto readyPause = 700ms;

using Clock = std::chrono::steady_clock;

// Gives the main thread back for one turn of the event loop; ends at once with the owner.
QCoro::Task<> yieldOnce(const QObject *owner)
{
    // Even a zero-length sleep returns to the event loop, so a step's text can be painted before
    // the blocking work that follows it.
    co_await platform::OwnedSleep(owner, 0ms);
}

} // namespace

void AppState::setStartupStep(double progress, const QString &phase)
{
    startupProgress.set(progress);
    startupPhase.set(phase);
}

// Runs on the main thread and suspends between steps. The AppState can be destroyed during any
// suspension, so each co_await is followed by a stillHere check before a member is touched; new
// steps must keep to this. The waits for server, library and remote status are bounded, and
// running out of time moves on to the next step instead of failing the start.
QCoro::Task<> AppState::performDeferredStartup()
{
    QPointer<AppState> self(this);
    // Capturing by reference is valid here because self lives in the coroutine's frame and
    // survives suspension.
    const auto stillHere = [&self] { return !self.isNull(); };

    isStartingUp.set(true);
    setStartupStep(0.04, QStringLiteral("Opening Ondrel…"));
    // The index an earlier install left (the backend's copy keeps its cache) loads on its own
    // thread while the backend and its runtimes are made ready; later turns find it loaded.
    refreshLibraryIndex(false);
    co_await yieldOnce(this);
    if (!stillHere())
        co_return;
    setStartupStep(0.1, QStringLiteral("Checking bundled backend…"));
    co_await yieldOnce(this);
    if (!stillHere())
        co_return;

    // Holds the first failure of the preparation stages. Later stages run only while it is empty,
    // so every such error ends in the single report below.
    std::optional<QString> failure;
    try {
        prepareBackend();
        setStartupStep(0.2, QStringLiteral("Applying server settings…"));
    } catch (const OndrelError &error) {
        failure = error.message();
    }
    if (!failure) {
        co_await yieldOnce(this);
        if (!stillHere())
            co_return;
        try {
            writeBackendConfig();
            writeWebAppearanceConfig();
        } catch (const OndrelError &error) {
            failure = error.message();
        }
    }
    if (!failure) {
        setStartupStep(0.3, QStringLiteral("Checking bundled components…"));
        refreshComponentStatus();
        launchAtLoginEnabled.set(platform::LoginItem::isRegistered());
        refreshFolderAvailability(false);
        // Without a bundled runtime the sequence carries on; launchServerProcess then hands a
        // missing interpreter to installRequiredComponents.
        if (!componentsReady() && bundledRuntimeAvailable()) {
            setStartupStep(0.34, QStringLiteral("Preparing bundled components…"));
            isInstallingComponents.set(true);
            // Copied so that the worker thread uses no member of this object, which may be gone
            // before the installation ends.
            const QString runtimePath = runtimeFolder();
            QFuture<BootstrapResult> installation = QtConcurrent::run(
                platform::utilityPool(), [runtimePath] { return bootstrapRuntime(runtimePath); });
            // Awaited first and read afterwards: GCC 12 destroys a result taken straight from
            // the co_await expression twice.
            co_await installation;
            if (!stillHere())
                co_return;
            const BootstrapResult result = installation.result();
            // Cleared before the result is judged, so a failed installation does not leave the
            // flag set.
            isInstallingComponents.set(false);
            refreshComponentStatus();
            if (!result.ok)
                failure = result.message;
        }
    }
    // A failed preparation still fills the progress bar and ends the starting state, but starts no
    // services.
    if (failure) {
        backendError.set(*failure);
        backendStatusText.set(QStringLiteral("Backend needs attention"));
        setStartupStep(1.0, QStringLiteral("Startup needs attention"));
        isStartingUp.set(false);
        co_return;
    }
    co_await yieldOnce(this);
    if (!stillHere())
        co_return;

    setStartupStep(0.4, QStringLiteral("Loading cached movie library…"));
    refreshLibraryIndex(false);
    co_await yieldOnce(this);
    if (!stillHere())
        co_return;

    setStartupStep(0.5, QStringLiteral("Starting configured services…"));
    startConfiguredServices();
    // Repeats the condition of startConfiguredServices; otherwise the loop would wait its full
    // limit for a server nobody started.
    if (startServerAtLaunch() && !selectedMovieFolders().isEmpty()) {
        const auto deadline = Clock::now() + m_startupWaitLimits.server;
        while (Clock::now() < deadline) {
            // Launching may itself begin an installation, so the phase is chosen anew each round.
            // qMax keeps the bar from moving back: once at 0.6, a switch to the installing text
            // stays at 0.6 rather than dropping to 0.54.
            if (isInstallingComponents())
                setStartupStep(qMax(startupProgress(), 0.54), QStringLiteral("Preparing bundled components…"));
            else
                setStartupStep(qMax(startupProgress(), 0.6), QStringLiteral("Starting local server…"));
            const bool healthy = co_await localServerHealthyAsync();
            if (!stillHere())
                co_return;
            if (healthy) {
                serverRunning.set(true);
                backendError.set(std::nullopt);
                break;
            }
            co_await platform::OwnedSleep(this, serverPollInterval);
            if (!stillHere())
                co_return;
        }
    }

    setStartupStep(0.72, QStringLiteral("Loading movie library…"));
    if (!selectedMovieFolders().isEmpty()) {
        const auto deadline = Clock::now() + m_startupWaitLimits.library;
        bool first = true;
        while (Clock::now() < deadline) {
            refreshLibraryIndex(first);
            first = false;
            // An empty library ends the wait only once a scan date exists and no scan is running;
            // otherwise the movies may still be on their way.
            if (!libraryMovies().isEmpty() || (lastLibraryScanDate() && !isScanning()))
                break;
            // Creeps from 0.72 by 0.005 a round and reaches the cap after 24 rounds, about 15.6 s
            // of pauses. The cap stays below the next step's 0.86, so the bar does not jump back.
            startupProgress.set(qMin(startupProgress() + 0.005, 0.84));
            co_await platform::OwnedSleep(this, libraryPollInterval);
            if (!stillHere())
                co_return;
        }
    }

    setStartupStep(0.86, QStringLiteral("Checking network and remote access…"));
    refreshRemoteStatus();
    const auto remoteDeadline = Clock::now() + m_startupWaitLimits.remoteStatus;
    // Skipped if no refresh is in progress; one that outlasts the limit is left to finish by
    // itself.
    while (isRefreshingRemoteStatus() && Clock::now() < remoteDeadline) {
        co_await platform::OwnedSleep(this, remoteStatusPollInterval);
        if (!stillHere())
            co_return;
    }

    setStartupStep(0.92, QStringLiteral("Loading users and diagnostics…"));
    refreshViewerAccounts();
    refreshDiagnostics();
    co_await yieldOnce(this);
    if (!stillHere())
        co_return;

    setStartupStep(0.97, QStringLiteral("Finalising…"));
    co_await platform::OwnedSleep(this, finalisingPause);
    if (!stillHere())
        co_return;
    // Server and library are looked at once more, since either may have changed, or come up late,
    // after its own wait ended.
    probeServer();
    refreshLibraryIndex(false);
    checkForUpdatesIfDue();
    setStartupStep(1.0, QStringLiteral("Ready"));
    // isStartingUp stays true through this pause, so the "Ready" step remains current for 700 ms
    // before the starting state ends.
    co_await platform::OwnedSleep(this, readyPause);
    if (!stillHere())
        co_return;
    isStartingUp.set(false);
}

} // namespace ondrel
