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

void AppState::setDiagnosticsShown(bool shown)
{
    m_diagnosticsShown = shown;
}

void AppState::refreshDiagnostics(DiagnosticsScope scope)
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
    inputs.scope = scope;
    if (scope == DiagnosticsScope::everything)
        inputs.movies = libraryMovies();
    inputs.now = m_now();
    inputs.healthCheck = m_libraryHealthCheck;

    const quint64 run = ++m_diagnosticsRunsStarted;
    auto *watcher = new QFutureWatcher<DiagnosticsReport>(this);
    connect(watcher, &QFutureWatcher<DiagnosticsReport>::finished, this, [this, watcher, run, scope] {
        watcher->deleteLater();
        // A later run that has shown newer facts already wins; a run of the activity alone
        // leaves the screen's facts to the runs that gather them.
        const bool newerActivity = run >= m_diagnosticsRunPublished;
        const bool newerScreenFacts = scope == DiagnosticsScope::everything && run >= m_diagnosticsScreenRunPublished;
        if (!newerActivity && !newerScreenFacts)
            return;
        DiagnosticsReport report = watcher->result();
        if (newerActivity) {
            m_diagnosticsRunPublished = run;
            // A refused file changes nothing of what is shown.
            if (report.transcodeText)
                activeTranscodeText.update(std::move(*report.transcodeText));
            if (report.viewerSessions)
                activeViewerSessions.update(std::move(*report.viewerSessions));
        }
        if (!newerScreenFacts)
            return;
        m_diagnosticsScreenRunPublished = run;
        if (report.cacheSizeText)
            cacheSizeText.set(std::move(*report.cacheSizeText));
        if (report.logText)
            diagnosticsLogText.set(std::move(*report.logText));
        if (report.health) {
            libraryHealthIssues.set(std::move(report.health->issues));
            libraryHealthSummary.set(std::move(report.health->summary));
            libraryDuplicateDetails.set(std::move(report.health->duplicateDetails));
        }
    });
    watcher->setFuture(QtConcurrent::run(platform::utilityPool(), [gather = m_gatherDiagnostics,
                                                                   inputs = std::move(inputs)]() mutable {
        DiagnosticsReport report = gather(inputs);
        // The last reference to an old movie list is let go here, not on the main thread.
        inputs.movies = {};
        return report;
    }));
}

// The old server writes into the cache until it has ended, and a start before its end would
// adopt it: both wait for it.
void AppState::clearAndRebuildCache()
{
    stopServerThen([this] {
        const QString cache = cacheFolder();
        QDir(cache).removeRecursively();
        QDir().mkpath(cache);
        m_lastLibraryIndexModificationDate.reset();
        m_lastLibraryIndexSize.reset();
        libraryMovies.set({});
        lastLibraryScanDate.set(std::nullopt);
        diagnosticsMessage.set(QStringLiteral("Library cache cleared. Ondrel is rebuilding it from your movie folders."));
        startServer();
    });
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
