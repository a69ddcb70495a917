#include "LibraryHealth.h"

#include "platform/Background.h"

#include <QFile>
#include <QHash>
#include <QtConcurrent>

#include <numeric>
#include <vector>

#include <sys/stat.h>

namespace ondrel::formats {
namespace {

struct DuplicateGroup {
    QString displayTitle;  // from the group's first movie
    QStringList members;
};

// A plain stat: the checks run for every movie, twice, on every refresh. A path with a NUL names
// no file; the system would read it only up to the NUL, which may name one.
bool pathExists(const QString &path)
{
    struct stat status {};
    return !path.isEmpty() && !path.contains(QChar(0))
           && ::stat(QFile::encodeName(path).constData(), &status) == 0;
}

struct MovieFiles {
    bool source = false;
    bool poster = false;
};

// Two look-ups per movie dominate the check; they are spread over the utility pool in runs.
std::vector<MovieFiles> presentFiles(const QList<LibraryMovie> &movies, const QString &artworkFolder)
{
    constexpr qsizetype runLength = 2048;
    std::vector<MovieFiles> files(size_t(movies.size()));
    std::vector<qsizetype> runs(size_t((movies.size() + runLength - 1) / runLength));
    std::iota(runs.begin(), runs.end(), 0);
    const QString posterPrefix = artworkFolder + u'/';
    const auto check = [&](qsizetype run) {
        const qsizetype end = std::min(movies.size(), (run + 1) * runLength);
        for (qsizetype index = run * runLength; index < end; ++index) {
            const LibraryMovie &movie = movies.at(index);
            files[size_t(index)] = {pathExists(movie.sourcePath), pathExists(posterPrefix + movie.id + QStringLiteral(".jpg"))};
        }
    };
    if (runs.size() <= 1) {
        for (qsizetype run : runs)
            check(run);
    } else {
        QtConcurrent::blockingMap(platform::utilityPool(), runs, [&check](qsizetype &run) { check(run); });
    }
    return files;
}

QString countLine(qsizetype count, const char *one, const char *many)
{
    return QString::number(count) + QLatin1String(count == 1 ? one : many);
}

} // namespace

LibraryHealth checkLibraryHealth(const QList<LibraryMovie> &movies, const QString &artworkFolder)
{
    qsizetype unavailable = 0;
    qsizetype withoutPoster = 0;
    qsizetype incomplete = 0;
    QHash<QString, DuplicateGroup> groups;
    const std::vector<MovieFiles> files = presentFiles(movies, artworkFolder);

    for (qsizetype index = 0; index < movies.size(); ++index) {
        const LibraryMovie &movie = movies.at(index);
        if (!files[size_t(index)].source)
            ++unavailable;
        if (!files[size_t(index)].poster)
            ++withoutPoster;
        // Not trimmed: a value of spaces counts as filled in.
        if (movie.year.isEmpty() || movie.director.isEmpty() || movie.description.isEmpty())
            ++incomplete;

        DuplicateGroup &group = groups[(movie.title + u'|' + movie.year).toLower()];
        if (group.members.isEmpty())
            group.displayTitle = movie.year.isEmpty() ? movie.title : movie.title + QStringLiteral(" (") + movie.year + u')';
        group.members << (movie.filename.isEmpty() ? movie.sourcePath : movie.filename);
    }

    LibraryHealth health;
    qsizetype duplicates = 0;
    for (const DuplicateGroup &group : std::as_const(groups)) {
        if (group.members.size() < 2)
            continue;
        duplicates += group.members.size() - 1;
        health.duplicateDetails << group.displayTitle + QStringLiteral(" — ") + group.members.join(QStringLiteral(", "));
    }
    health.duplicateDetails.sort(Qt::CaseSensitive);

    if (unavailable > 0)
        health.issues << countLine(unavailable, " indexed movie file is currently unavailable",
                                   " indexed movie files are currently unavailable");
    if (duplicates > 0)
        health.issues << countLine(duplicates, " possible duplicate title/year entry", " possible duplicate title/year entries");
    if (withoutPoster > 0)
        health.issues << countLine(withoutPoster, " movie has no cached poster", " movies have no cached poster");
    if (incomplete > 0)
        health.issues << countLine(incomplete, " movie has incomplete year/director/description metadata",
                                   " movies have incomplete year/director/description metadata");

    if (health.issues.isEmpty())
        health.summary = QStringLiteral("Library looks healthy");
    else
        health.summary = countLine(health.issues.size(), " area need attention", " areas need attention");
    return health;
}

} // namespace ondrel::formats
