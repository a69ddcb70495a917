#pragma once

#include "formats/ActivityStatus.h"
#include "formats/LibraryHealth.h"
#include "formats/LibraryMovie.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

namespace ondrel {

// What a run gathers: everything, or only what is shown outside the Diagnostics screen (live
// transcoding and recent viewers).
enum class DiagnosticsScope { everything, activity };

// What one diagnostics run reads: paths inside the backend folder and the movie list as it was
// when the run began (shared, never changed after).
struct DiagnosticsInputs {
    QString cacheFolder;
    QString artworkFolder;
    QStringList logFiles;          // the server's first, then the gateway's
    QString transcodeStatusFile;
    QString activityStatusFile;
    QList<LibraryMovie> movies;
    QDateTime now;
    DiagnosticsScope scope = DiagnosticsScope::everything;
    // The health check kept from earlier runs; none checks afresh.
    std::shared_ptr<formats::LibraryHealthCheck> healthCheck;
};

// What one run publishes. A value left empty was not gathered (outside the run's scope) or comes
// from a file that was refused (not a regular file, too large, too slow to read): what is shown
// stays as it is.
struct DiagnosticsReport {
    std::optional<QString> cacheSizeText;
    std::optional<QString> logText;
    std::optional<QString> transcodeText;
    std::optional<QList<ActiveViewerSession>> viewerSessions;
    std::optional<formats::LibraryHealth> health;
};

// Reads everything the run needs from the file system; blocks, callable from any thread, writes
// nothing. Every missing or unreadable input falls back to its neutral value.
DiagnosticsReport gatherDiagnostics(const DiagnosticsInputs &inputs);


// The file's last lines (at most the read window); empty when it is missing or cannot be read,
// none when it is refused.
std::optional<QString> logFileTail(const QString &path);

} // namespace ondrel
