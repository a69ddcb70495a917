#pragma once

#include "models/AppState.h"

#include <QFutureWatcher>

namespace ondrel {

// Reaches the state object's internal operations from tests.
struct AppStateTestAccess {
    // Writes a published property as the object's own operations would.
    template <typename T, typename V>
    static void publish(Published<T> &property, V &&value)
    {
        property.set(T(std::forward<V>(value)));
    }
    static void prepareBackend(AppState &state) { state.prepareBackend(); }
    static bool bundledBackendNeedsInstall(const AppState &state) { return state.bundledBackendNeedsInstall(); }
    static void writeBackendConfig(AppState &state) { state.writeBackendConfig(); }
    static AppState::ToolResult runTool(const QString &path, const QStringList &arguments)
    {
        return AppState::runTool(path, arguments);
    }
    static std::unique_ptr<QFile> prepareLogHandle(const AppState &state, const QString &path)
    {
        return state.prepareLogHandle(path);
    }

    // Supervision, probes and the timer.
    static void checkLocalServerHealth(AppState &state, std::function<void(bool)> completion)
    {
        state.checkLocalServerHealth(std::move(completion));
    }
    static QCoro::Task<bool> localServerHealthyAsync(AppState &state) { return state.localServerHealthyAsync(); }
    static void probeServer(AppState &state) { state.probeServer(); }
    static void applyProbeResult(AppState &state, bool healthy) { state.applyProbeResult(healthy); }
    static void refreshFolderAvailability(AppState &state) { state.refreshFolderAvailability(true); }
    static void refreshActivity(AppState &state) { state.refreshDiagnostics(DiagnosticsScope::activity); }
    static void refreshTick(AppState &state) { state.refreshTick(); }
    static void checkScheduledLibraryRefresh(AppState &state) { state.checkScheduledLibraryRefresh(); }
    static void updateSleepPrevention(AppState &state) { state.updateSleepPrevention(); }
    static void setNow(AppState &state, QDateTime now)
    {
        state.m_now = [now] { return now; };
    }
    static bool terminateStaleBackendListener(AppState &state) { return state.terminateStaleBackendListener(); }
    // Shortens the pauses before a gateway that ended by itself is tried again.
    static void setFirstGatewayRelaunchPause(AppState &state, std::chrono::milliseconds pause)
    {
        state.m_gatewayAutoStart = GatewayAutoStart(pause);
    }

    // Set before the start-up sequence runs, that is before the event loop turns once.
    static void setStartupWaitLimits(AppState &state, std::chrono::milliseconds server, std::chrono::milliseconds library,
                                     std::chrono::milliseconds remoteStatus)
    {
        state.m_startupWaitLimits = {server, library, remoteStatus};
    }

    // The private runtime's paths.
    static QString pythonPath() { return AppState::pythonPath(); }
    static QString ffmpegPath() { return AppState::ffmpegPath(); }
    static QString runtimeFolder() { return AppState::runtimeFolder(); }

    // Scan status, folders, posters and the technical-details probe.
    static void refreshScanProgress(AppState &state) { state.refreshScanProgress(); }
    static std::optional<AppState::MovieTechnicalInfo> probeTechnicalInfo(const QString &ffmpegPath,
                                                                          const QString &sourcePath, int timeoutMs)
    {
        return AppState::probeTechnicalInfo(ffmpegPath, sourcePath, timeoutMs);
    }
    static bool technicalInfoProbeRunning(const AppState &state, const QString &movieId)
    {
        return state.m_technicalInfoProbes.contains(movieId);
    }

    // The library index load and the metadata overrides.
    static void refreshLibraryIndex(AppState &state, bool force) { state.refreshLibraryIndex(force); }
    // Blocks, without handling events, until the load in flight has read the index; its result
    // then waits for the event loop.
    static void waitForLibraryIndexRead(AppState &state)
    {
        for (auto *load : state.findChildren<QFutureWatcher<AppState::LibraryIndexLoad> *>())
            load->future().waitForFinished();
    }
    static QHash<QString, QHash<QString, QString>> metadataOverrides(const AppState &state)
    {
        return state.metadataOverrides();
    }

    // Themes.
    static void writeWebAppearanceConfig(AppState &state) { state.writeWebAppearanceConfig(); }

    // The update check, with the build's version and feed address replaced.
    static void setBuild(AppState &state, const QString &version, const QString &updateFeedURL)
    {
        state.m_buildVersion = version;
        state.m_updateFeedURL = updateFeedURL;
    }
    static void checkForUpdatesIfDue(AppState &state) { state.checkForUpdatesIfDue(); }
    static void setUpdateCheckTimeLimit(AppState &state, std::chrono::milliseconds limit)
    {
        state.m_updateCheckTimeLimit = limit;
    }

    // Diagnostics: what the runs started from now on do off the main thread.
    static void setDiagnosticsGathering(AppState &state,
                                        std::function<DiagnosticsReport(const DiagnosticsInputs &)> gather)
    {
        state.m_gatherDiagnostics = std::move(gather);
    }
};

} // namespace ondrel
