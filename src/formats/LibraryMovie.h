/*
 * A plain value type whose memberwise equality and matching hash let movies be compared and used
 * as hash keys.
 */
#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace ondrel {

// One movie of the backend's library index.
struct LibraryMovie {
    QString id;
    QString title;
    QString year;
    QString folder;
    QString sourcePath;
    QString filename;
    QString genre;
    QString director;
    QString cast;
    QString description;
    // Unset is distinct from zero, in equality too.
    std::optional<double> duration;
    std::optional<quint64> fileSize;
    QStringList audioTracks;

    friend bool operator==(const LibraryMovie &, const LibraryMovie &) = default;
};

size_t qHash(const LibraryMovie &movie, size_t seed = 0);

} // namespace ondrel
