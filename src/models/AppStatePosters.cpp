// Posters in the backend's artwork cache, and the technical details FFmpeg reads from a movie file.
#include "AppState.h"

#include "formats/TechnicalInfo.h"
#include "platform/AtomicFile.h"
#include "platform/Background.h"
#include "platform/ChildOutput.h"
#include "platform/ChildProcess.h"
#include "platform/Paths.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QImage>
#include <QProcess>
#include <QtConcurrent>

namespace ondrel {
namespace {

constexpr int posterJpegQuality = 90;
// FFmpeg reads only the file's header here; a child still running after this long never will.
constexpr int technicalProbeTimeoutMs = 60'000;
// FFmpeg describes the streams first; what it writes after them is not read for the details.
constexpr qsizetype technicalDescriptionLimit = qsizetype(1) << 20;

QString artworkFolder()
{
    return AppState::backendFolderURL(QStringLiteral("Backend")) + QStringLiteral("/cache/artwork");
}

// Ids come from the backend's index: one that could name another folder or file is refused.
bool isPlainFileName(const QString &name)
{
    return !name.contains(u'/') && !name.contains(QChar(u'\0')) && name != QLatin1StringView(".")
        && name != QLatin1StringView("..");
}

} // namespace

std::optional<QString> AppState::posterFilePath(const QString &movieId)
{
    if (!isPlainFileName(movieId))
        return std::nullopt;
    return artworkFolder() + u'/' + movieId + QStringLiteral(".jpg");
}

std::optional<QString> AppState::cachedPosterURL(const LibraryMovie &movie) const
{
    const std::optional<QString> path = posterFilePath(movie.id);
    if (!path || !QFileInfo::exists(*path))
        return std::nullopt;
    return path;
}

void AppState::replacePoster(const LibraryMovie &movie, const QString &chosenImagePath)
{
    const std::optional<QString> destination = posterFilePath(movie.id);
    if (chosenImagePath.isEmpty() || !destination)
        return;

    QImage image;
    if (!image.load(chosenImagePath) || image.isNull())
        return;
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    if (!buffer.open(QIODevice::WriteOnly) || !image.save(&buffer, "JPEG", posterJpegQuality))
        return;

    // A folder that cannot be made shows up as the write's error.
    platform::Paths::makeDataSubfolder(artworkFolder());
    if (const auto error = platform::writeFileAtomically(*destination, jpeg)) {
        diagnosticsMessage.set(QStringLiteral("Could not update poster: ") + *error);
        return;
    }
    diagnosticsMessage.set(QStringLiteral("Poster updated for ") + movie.title + u'.');
    themeRenderRevision.set(themeRenderRevision() + 1);
}

void AppState::removePoster(const LibraryMovie &movie)
{
    const std::optional<QString> poster = cachedPosterURL(movie);
    if (!poster)
        return;
    QFile file(*poster);
    if (!file.remove()) {
        diagnosticsMessage.set(QStringLiteral("Could not remove poster: ") + file.errorString());
        return;
    }
    diagnosticsMessage.set(QStringLiteral("Cached poster removed for ") + movie.title
                           + QStringLiteral(". A future metadata rebuild can restore extracted artwork."));
    themeRenderRevision.set(themeRenderRevision() + 1);
}

void AppState::inspectTechnicalInfo(const LibraryMovie &movie)
{
    if (movieTechnicalInfo().contains(movie.id) || m_technicalInfoProbes.contains(movie.id))
        return;
    const auto markUnavailable = [this](const QString &id, bool unavailable) {
        QSet<QString> ids = movieTechnicalInfoUnavailable();
        if (unavailable ? !ids.contains(id) : ids.remove(id)) {
            if (unavailable)
                ids.insert(id);
            movieTechnicalInfoUnavailable.set(std::move(ids));
        }
    };
    if (movie.sourcePath.isEmpty()) {
        markUnavailable(movie.id, true);
        return;
    }
    markUnavailable(movie.id, false);
    m_technicalInfoProbes.insert(movie.id);

    using Result = std::optional<MovieTechnicalInfo>;
    auto *watcher = new QFutureWatcher<Result>(this);
    connect(watcher, &QFutureWatcher<Result>::finished, this, [this, watcher, markUnavailable, id = movie.id] {
        watcher->deleteLater();
        m_technicalInfoProbes.remove(id);
        const Result result = watcher->result();
        if (!result) {
            markUnavailable(id, true);
            return;
        }
        QHash<QString, MovieTechnicalInfo> known = movieTechnicalInfo();
        known.insert(id, *result);
        movieTechnicalInfo.set(known);
    });
    watcher->setFuture(QtConcurrent::run(platform::utilityPool(), [ffmpeg = ffmpegPath(), source = movie.sourcePath] {
        return probeTechnicalInfo(ffmpeg, source, technicalProbeTimeoutMs);
    }));
}

std::optional<MovieTechnicalInfo> AppState::probeTechnicalInfo(const QString &ffmpegPath, const QString &sourcePath,
                                                               int timeoutMs)
{
    const QFileInfo ffmpeg(ffmpegPath);
    if (!ffmpeg.isFile() || !ffmpeg.isExecutable())
        return std::nullopt;
    // Only a regular file, and named so that FFmpeg cannot read it as an option, a protocol
    // ("http:", "concat:") or a device.
    if (sourcePath.contains(QChar(u'\0')) || !QFileInfo(sourcePath).isFile())
        return std::nullopt;
    const QString absolute = QDir::isAbsolutePath(sourcePath) ? sourcePath : QDir::current().filePath(sourcePath);

    QProcess process;
    process.setProgram(ffmpegPath);
    process.setArguments({QStringLiteral("-hide_banner"), QStringLiteral("-i"), QStringLiteral("file:") + absolute});
    process.setProcessEnvironment(platform::childEnvironment());
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardOutputFile(QProcess::nullDevice());
    process.start();
    if (!process.waitForStarted(-1))
        return std::nullopt;
    platform::OutputCapture output(0);
    platform::OutputCapture description(technicalDescriptionLimit);
    if (!platform::waitCapturingOutput(process, output, description, QDeadlineTimer(timeoutMs)))
        return std::nullopt;
    // Only whole lines count: the last one may have been cut, even inside a character.
    if (description.cutShort)
        description.bytes.truncate(description.bytes.lastIndexOf('\n') + 1);

    const std::optional<formats::TechnicalDetails> details = formats::parseTechnicalDetails(description.bytes);
    if (!details)
        return std::nullopt;
    return MovieTechnicalInfo{details->codec, details->resolution, details->quality};
}

} // namespace ondrel
