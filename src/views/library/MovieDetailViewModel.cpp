/*
 * Turns a library entry and the result of its technical probe into the texts, rows and flags that
 * the detail sheet shows. make() fills a model that the sheet compares with its last one, so a
 * value left out of the model would not trigger a rebuild when it changes. Missing values drop
 * their row, except file size and duration, which read "Unknown" instead.
 */
#include "MovieDetailViewModel.h"

#include "platform/FileSizes.h"

#include "models/AppState.h"

#include <QLocale>

#include <cmath>
#include <limits>

namespace ondrel {
namespace {

void addRowIfNotEmpty(QList<DetailRow> &rows, const QString &label, const QString &value)
{
    if (!value.isEmpty())
        rows.append({label, value});
}

} // namespace

MetadataEditorFields MetadataEditorFields::seededFrom(const LibraryMovie &movie)
{
    // The values are matched by position, so they must follow the member order of the struct. All
    // are strings, and a swapped pair would still compile.
    return {movie.title, movie.year, movie.director, movie.genre, movie.cast, movie.description};
}

std::optional<LibraryMovie> findMovie(const QList<LibraryMovie> &movies, const QString &movieId)
{
    for (const LibraryMovie &movie : movies) {
        if (movie.id == movieId)
            return movie;
    }
    return std::nullopt;
}

QString MovieDetailViewModel::durationText(std::optional<double> seconds)
{
    // Durations beyond a 64-bit count of seconds (or not numbers) are as good as unknown.
    constexpr double longest = double(std::numeric_limits<qint64>::max() / 2);
    // The comparisons are negated so that NaN, which fails every comparison, also counts as
    // unknown; a plain test for zero or less would let it through.
    if (!seconds || !(*seconds > 0) || !(*seconds < longest))
        return QStringLiteral("Unknown");
    // Rounding comes before the split into hours and minutes: 3599.6 seconds become 3600 and read
    // "1h 0m", not "59m". Remaining seconds are dropped, so 59 seconds read "0m".
    const qint64 whole = std::llround(*seconds); // halves away from zero
    const qint64 minutes = (whole % 3600) / 60;
    if (whole < 3600)
        return QStringLiteral("%1m").arg(minutes);
    return QStringLiteral("%1h %2m").arg(whole / 3600).arg(minutes);
}

QString MovieDetailViewModel::fileSizeText(std::optional<quint64> bytes)
{
    if (!bytes)
        return QStringLiteral("Unknown");
    return platform::byteCountText(*bytes);
}

MovieDetailViewModel MovieDetailViewModel::make(const std::optional<LibraryMovie> &movie,
                                                const std::optional<MovieTechnicalInfo> &technicalInfo,
                                                bool posterCached, bool technicalInfoUnavailable)
{
    MovieDetailViewModel model;
    // The default model has available set to false, which is all the sheet needs for a missing
    // movie.
    if (!movie)
        return model;
    model.available = true;
    model.title = movie->title;
    model.year = movie->year;

    addRowIfNotEmpty(model.movieRows, QStringLiteral("Filename"), movie->filename);
    model.movieRows.append({QStringLiteral("File size"), fileSizeText(movie->fileSize)});
    model.movieRows.append({QStringLiteral("Duration"), durationText(movie->duration)});
    addRowIfNotEmpty(model.movieRows, QStringLiteral("Genre"), movie->genre);
    addRowIfNotEmpty(model.movieRows, QStringLiteral("Director"), movie->director);

    // Known info wins: with it both flags are false, even if the probe is also marked unavailable.
    model.technicalDetailsLoading = !technicalInfo && !technicalInfoUnavailable;
    model.technicalDetailsUnavailable = !technicalInfo && technicalInfoUnavailable;
    if (technicalInfo) {
        addRowIfNotEmpty(model.videoRows, QStringLiteral("Quality"), technicalInfo->quality);
        addRowIfNotEmpty(model.videoRows, QStringLiteral("Resolution"), technicalInfo->resolution);
        addRowIfNotEmpty(model.videoRows, QStringLiteral("Video codec"), technicalInfo->codec);
    }
    // All tracks share one row, one per line. No tracks join to an empty string, which drops the
    // row.
    addRowIfNotEmpty(model.trailingRows, QStringLiteral("Audio"), movie->audioTracks.join(u'\n'));
    addRowIfNotEmpty(model.trailingRows, QStringLiteral("Folder"), movie->folder);

    model.cast = movie->cast;
    model.description = movie->description;

    model.canShowInFileManager = !movie->sourcePath.isEmpty();
    // Depends on the id and not on posterCached, so a movie without a poster can be given one.
    model.canReplacePoster = AppState::posterFilePath(movie->id).has_value();
    model.showsRemovePoster = posterCached;
    return model;
}

} // namespace ondrel
