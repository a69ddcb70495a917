/*
 * Counts four kinds of trouble in a movie list and words them as messages. A run first decides
 * whether it already holds this very list; only if not does it redo the counts that need the list
 * alone and reset both path sets. It then refreshes the path sets and builds the text from the
 * counts. One mutex is held for the whole run, so asking for the lookup count waits for a run in
 * progress.
 */
#include "LibraryHealth.h"

#include <QHash>

namespace ondrel::formats {
namespace {

struct DuplicateGroup {
    QString displayTitle;  // from the group's first movie
    QStringList members;
};

// The texts begin with a space because the number is joined directly in front of them.
QString countLine(qsizetype count, const char *one, const char *many)
{
    return QString::number(count) + QLatin1String(count == 1 ? one : many);
}

} // namespace

// Reads nothing but the list, so the result stays valid for as long as the list is unchanged.
LibraryHealthCheck::ListFacts LibraryHealthCheck::listFacts(const QList<LibraryMovie> &movies)
{
    ListFacts facts;
    QHash<QString, DuplicateGroup> groups;
    for (const LibraryMovie &movie : movies) {
        // Not trimmed: a value of spaces counts as filled in.
        if (movie.year.isEmpty() || movie.director.isEmpty() || movie.description.isEmpty())
            ++facts.incomplete;
        // "Alien" and "ALIEN", both of 1979, share the key "alien|1979". Entries without a year
        // group together by title alone. A key met for the first time gets an empty group, which
        // the next test relies on.
        DuplicateGroup &group = groups[(movie.title + u'|' + movie.year).toLower()];
        if (group.members.isEmpty())
            group.displayTitle = movie.year.isEmpty() ? movie.title : movie.title + QStringLiteral(" (") + movie.year + u')';
        group.members << (movie.filename.isEmpty() ? movie.sourcePath : movie.filename);
    }
    for (const DuplicateGroup &group : std::as_const(groups)) {
        if (group.members.size() < 2)
            continue;
        // Counts the surplus entries, not the groups: three copies of one movie add 2.
        facts.duplicates += group.members.size() - 1;
        facts.duplicateDetails << group.displayTitle + QStringLiteral(" — ") + group.members.join(QStringLiteral(", "));
    }
    // QHash iterates in no fixed order, so unsorted lines could make equal results compare as
    // different.
    facts.duplicateDetails.sort(Qt::CaseSensitive);
    return facts;
}

LibraryHealth LibraryHealthCheck::run(const QList<LibraryMovie> &movies, const QString &artworkFolder)
{
    const QMutexLocker running(&m_running);
    const auto sourceAt = [&movies](qsizetype index) { return movies.at(index).sourcePath; };
    const QString posterPrefix = artworkFolder + u'/';
    const auto posterAt = [&movies, &posterPrefix](qsizetype index) {
        return posterPrefix + movies.at(index).id + QStringLiteral(".jpg");
    };
    // The same shared list: held here, it cannot have been changed in place.
    const bool sameList = m_started && movies.constData() == m_movies.constData() && movies.size() == m_movies.size();
    // An equal list in separate storage counts as new, which only costs repeated work.
    if (!sameList) {
        m_movies = movies;
        m_facts = listFacts(movies);
        m_sources.reset(movies.size(), sourceAt);
    }
    // Poster paths depend on the folder as well as the ids; source paths do not, so a new folder
    // alone leaves m_sources as it is.
    if (!sameList || artworkFolder != m_artworkFolder) {
        m_artworkFolder = artworkFolder;
        m_posters.reset(movies.size(), posterAt);
    }
    m_started = true;
    // Taken before any look, so that a change during this run leaves its folder unsettled.
    const qint64 now = m_wallClockNs();
    m_sources.refresh(sourceAt, now);
    m_posters.refresh(posterAt, now);

    const qsizetype unavailable = movies.size() - m_sources.presentCount();
    const qsizetype withoutPoster = movies.size() - m_posters.presentCount();
    LibraryHealth health;
    health.duplicateDetails = m_facts.duplicateDetails;
    if (unavailable > 0)
        health.issues << countLine(unavailable, " indexed movie file is currently unavailable",
                                   " indexed movie files are currently unavailable");
    if (m_facts.duplicates > 0)
        health.issues << countLine(m_facts.duplicates, " possible duplicate title/year entry",
                                   " possible duplicate title/year entries");
    if (withoutPoster > 0)
        health.issues << countLine(withoutPoster, " movie has no cached poster", " movies have no cached poster");
    if (m_facts.incomplete > 0)
        health.issues << countLine(m_facts.incomplete, " movie has incomplete year/director/description metadata",
                                   " movies have incomplete year/director/description metadata");

    // Counts kinds of trouble, not movies: forty missing posters and nothing else make one area.
    if (health.issues.isEmpty())
        health.summary = QStringLiteral("Library looks healthy");
    else
        health.summary = countLine(health.issues.size(), " area need attention", " areas need attention");
    return health;
}

qsizetype LibraryHealthCheck::lastLookups() const
{
    const QMutexLocker running(&m_running);
    return m_sources.lastLookups() + m_posters.lastLookups();
}

LibraryHealth checkLibraryHealth(const QList<LibraryMovie> &movies, const QString &artworkFolder)
{
    // The temporary check starts with no earlier results and keeps none for the next call.
    return LibraryHealthCheck().run(movies, artworkFolder);
}

} // namespace ondrel::formats
