// Diagnostics: logs, cache size, library health and viewer activity.
#include "AppState.h"
#include "DiagnosticsGathering.h"

#include "platform/Background.h"
#include "platform/FileManager.h"

#include <QDir>
#include <QFutureWatcher>
#include <QtConcurrent>

namespace ondrel {
namespace {

QString backendFolder()
{
    return AppState::backendFolderURL(QStringLiteral("Backend"));
}

QString cacheFolder()
{
    return backendFolder() + QStringLiteral("/cache");
}

} // namespace

void AppState::refreshDiagnostics()
{
    refreshFolderAvailability(false);

    DiagnosticsInputs inputs;
    const QString backend = backendFolder();
    inputs.cacheFolder = cacheFolder();
    inputs.artworkFolder = inputs.cacheFolder + QStringLiteral("/artwork");
    inputs.logFiles = {backend + QStringLiteral("/ondrel-server.log"), backend + QStringLiteral("/ondrel-caddy.log")};
    inputs.transcodeStatusFile = backend + QStringLiteral("/transcode-status.json");
    inputs.activityStatusFile = backend + QStringLiteral("/activity-status.json");
    // The list is shared, not copied: a later load replaces it rather than changing it, so the
    // run keeps reading the movies as they were now.
    inputs.movies = libraryMovies();
    inputs.now = m_now();

    const quint64 run = ++m_diagnosticsRunsStarted;
    auto *watcher = new QFutureWatcher<DiagnosticsReport>(this);
    connect(watcher, &QFutureWatcher<DiagnosticsReport>::finished, this, [this, watcher, run] {
        watcher->deleteLater();
        if (run < m_diagnosticsRunPublished)
            return;  // a later run has shown newer facts already
        m_diagnosticsRunPublished = run;
        DiagnosticsReport report = watcher->result();
        cacheSizeText.set(std::move(report.cacheSizeText));
        // A refused file changes nothing of what is shown.
        if (report.logText)
            diagnosticsLogText.set(std::move(*report.logText));
        if (report.transcodeText)
            activeTranscodeText.set(std::move(*report.transcodeText));
        if (report.viewerSessions)
            activeViewerSessions.set(std::move(*report.viewerSessions));
        libraryHealthIssues.set(std::move(report.health.issues));
        libraryHealthSummary.set(std::move(report.health.summary));
        libraryDuplicateDetails.set(std::move(report.health.duplicateDetails));
    });
    watcher->setFuture(QtConcurrent::run(platform::utilityPool(), [gather = m_gatherDiagnostics,
                                                                   inputs = std::move(inputs)]() mutable {
        DiagnosticsReport report = gather(inputs);
        // The last reference to an old movie list is let go here, not on the main thread.
        inputs.movies = {};
        return report;
    }));
}

void AppState::clearAndRebuildCache()
{
    stopServer();
    const QString cache = cacheFolder();
    QDir(cache).removeRecursively();
    QDir().mkpath(cache);
    m_lastLibraryIndexModificationDate.reset();
    m_lastLibraryIndexSize.reset();
    libraryMovies.set({});
    lastLibraryScanDate.set(std::nullopt);
    diagnosticsMessage.set(QStringLiteral("Library cache cleared. Ondrel is rebuilding it from your movie folders."));
    startServer();
}

void AppState::revealBackendFolder()
{
    platform::showInFileManager(backendFolder());
}

void AppState::revealCacheFolder()
{
    platform::showInFileManager(cacheFolder());
}

} // namespace ondrel
