#pragma once

#include "LibraryMovie.h"
#include "platform/PathPresence.h"

#include <QList>
#include <QMutex>
#include <QString>
#include <QStringList>

namespace ondrel::formats {

// What the health check of the indexed library found.
struct LibraryHealth {
    QStringList issues;            // zero to four lines, each beginning with its count
    QString summary;               // "Library looks healthy" or "2 areas need attention"
    QStringList duplicateDetails;  // "Alien (1979) — Alien.mkv, ALIEN.avi", sorted

    friend bool operator==(const LibraryHealth &, const LibraryHealth &) = default;
};

// The check kept from one run to the next: what the list alone tells (metadata, duplicates) is
// worked out once per list, and a file is looked at again only when its folder changed (see
// PathPresence). Runs of one check take turns; callable from any thread.
class LibraryHealthCheck {
public:
    explicit LibraryHealthCheck(std::function<qint64()> wallClockNs = platform::wallClockNs)
        : m_wallClockNs(std::move(wallClockNs))
    {
    }

    LibraryHealth run(const QList<LibraryMovie> &movies, const QString &artworkFolder);
    // The files the last run looked at, folders not counted.
    qsizetype lastLookups() const;

private:
    struct ListFacts {
        qsizetype incomplete = 0;
        qsizetype duplicates = 0;
        QStringList duplicateDetails;
    };
    static ListFacts listFacts(const QList<LibraryMovie> &movies);

    const std::function<qint64()> m_wallClockNs;
    mutable QMutex m_running;
    bool m_started = false;
    QList<LibraryMovie> m_movies;  // the list the facts below belong to, held so it stays the same
    QString m_artworkFolder;
    ListFacts m_facts;
    platform::PathPresence m_sources;
    platform::PathPresence m_posters;
};

// Checks every movie, in list order: its file is reachable, its poster ("<id>.jpg" in the
// artwork folder) exists, its year, director and description are filled in, and no other entry
// has the same title and year (ignoring case). Looks at the file system; callable from any thread.
LibraryHealth checkLibraryHealth(const QList<LibraryMovie> &movies, const QString &artworkFolder);

} // namespace ondrel::formats
