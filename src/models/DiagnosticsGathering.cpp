#include "DiagnosticsGathering.h"

#include "formats/LogTail.h"
#include "formats/TranscodeStatus.h"
#include "platform/FileSizes.h"
#include "platform/RegularFile.h"

namespace ondrel {
namespace {

using platform::FileBytes;

// A refused status file gives none; a missing or unreadable one reads as nothing, which its
// reader takes for absent.
std::optional<QByteArray> statusFileContents(const QString &path, qint64 sizeLimit)
{
    FileBytes file = platform::readRegularFile(path, sizeLimit);
    if (file.outcome == FileBytes::Outcome::refused)
        return std::nullopt;
    return std::move(file.bytes);
}

std::optional<QString> joinedLogFileTails(const QStringList &paths)
{
    QStringList tails;
    for (const QString &path : paths) {
        std::optional<QString> tail = logFileTail(path);
        // The text joins every log: one refused log leaves it as it is shown.
        if (!tail)
            return std::nullopt;
        tails << std::move(*tail);
    }
    return formats::joinedLogTails(tails);
}

} // namespace

std::optional<QString> logFileTail(const QString &path)
{
    // One byte more than the window tells whether the window begins at a line's start.
    const FileBytes file = platform::readRegularFileEnd(path, formats::logReadWindowBytes + 1);
    if (file.outcome == FileBytes::Outcome::refused)
        return std::nullopt;
    const QByteArray &bytes = file.bytes;
    if (bytes.size() <= formats::logReadWindowBytes)
        return formats::logTail(bytes);
    return formats::logTail(QByteArrayView(bytes).sliced(1), bytes.front() != '\n');
}

DiagnosticsReport gatherDiagnostics(const DiagnosticsInputs &inputs)
{
    DiagnosticsReport report;
    if (inputs.scope == DiagnosticsScope::everything) {
        report.cacheSizeText = platform::byteCountText(platform::directorySize(inputs.cacheFolder));
        report.logText = joinedLogFileTails(inputs.logFiles);
    }
    if (const auto bytes = statusFileContents(inputs.transcodeStatusFile, formats::transcodeStatusSizeLimit))
        report.transcodeText = formats::transcodeStatusText(*bytes);
    if (const auto bytes = statusFileContents(inputs.activityStatusFile, formats::activityStatusSizeLimit))
        report.viewerSessions = formats::recentViewerSessions(*bytes, inputs.now);
    if (inputs.scope == DiagnosticsScope::everything) {
        report.health = inputs.healthCheck ? inputs.healthCheck->run(inputs.movies, inputs.artworkFolder)
                                           : formats::checkLibraryHealth(inputs.movies, inputs.artworkFolder);
    }
    return report;
}

} // namespace ondrel
