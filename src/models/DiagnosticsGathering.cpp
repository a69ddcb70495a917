#include "DiagnosticsGathering.h"

#include "formats/LogTail.h"
#include "formats/TranscodeStatus.h"
#include "platform/FileSizes.h"

#include <QFile>
#include <QLocale>

#include <limits>

namespace ondrel {
namespace {

// A missing or unreadable file reads as nothing, which every reader treats as absent.
QByteArray fileContents(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

QString logFileTail(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const qint64 size = file.size();
    if (file.isSequential() || size <= formats::logReadWindowBytes)
        return formats::logTail(file.readAll());
    // One byte more than the window tells whether the window begins at a line's start.
    if (!file.seek(size - formats::logReadWindowBytes - 1))
        return {};
    const QByteArray bytes = file.read(formats::logReadWindowBytes + 1);
    if (bytes.isEmpty())
        return {};
    return formats::logTail(QByteArrayView(bytes).sliced(1), bytes.front() != '\n');
}

DiagnosticsReport gatherDiagnostics(const DiagnosticsInputs &inputs)
{
    DiagnosticsReport report;
    report.cacheSizeText = platform::byteCountText(platform::directorySize(inputs.cacheFolder));
    QStringList tails;
    for (const QString &path : inputs.logFiles)
        tails << logFileTail(path);
    report.logText = formats::joinedLogTails(tails);
    report.transcodeText = formats::transcodeStatusText(fileContents(inputs.transcodeStatusFile));
    report.viewerSessions = formats::recentViewerSessions(fileContents(inputs.activityStatusFile), inputs.now);
    report.health = formats::checkLibraryHealth(inputs.movies, inputs.artworkFolder);
    return report;
}

} // namespace ondrel
