#pragma once

#include "LibraryMovie.h"

#include <QList>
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

// Checks every movie, in list order: its file is reachable, its poster ("<id>.jpg" in the
// artwork folder) exists, its year, director and description are filled in, and no other entry
// has the same title and year (ignoring case). Looks at the file system; callable from any thread.
LibraryHealth checkLibraryHealth(const QList<LibraryMovie> &movies, const QString &artworkFolder);

} // namespace ondrel::formats
