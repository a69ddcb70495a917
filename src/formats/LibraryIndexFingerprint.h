#pragma once

#include <QByteArrayView>
#include <QtGlobal>

#include <optional>

namespace ondrel::formats {

// What a loaded "library.json" and its overrides were, byte for byte, without keeping them: a
// later file that gives the same movies need not be parsed and built again. The backend writes
// the index again after every scan, with only its "updated" time new when nothing changed; that
// number is left out, so that such a file counts as the same.
struct LibraryIndexFingerprint {
    quint64 overrides = 0;       // contentHash of the overrides file
    qsizetype size = 0;          // of the index
    qsizetype updatedStart = -1; // where the top-level "updated" number's text starts; -1: none
    qsizetype updatedEnd = -1;   // and where it ends
    quint64 before = 0;          // contentHash of the bytes before the number (all of them without one)
    quint64 after = 0;           // contentHash of the bytes after it

    friend bool operator==(const LibraryIndexFingerprint &, const LibraryIndexFingerprint &) = default;
};

// A 64-bit hash of the bytes, for telling changed contents apart (not against forgery).
quint64 contentHash(QByteArrayView bytes);

// The fingerprint of an index whose top-level "updated" member is the number whose text starts
// at `updatedStart` (none: no such number counts).
LibraryIndexFingerprint fingerprintOf(QByteArrayView index, std::optional<qsizetype> updatedStart,
                                      quint64 overridesHash);

struct SameMovies {
    std::optional<double> updated; // the new "updated" time, when the index has one
    LibraryIndexFingerprint fingerprint;
};

// When `index` with overrides of that hash gives the movies of the fingerprinted one: the same
// overrides and the same bytes, but for the text of the "updated" number, which must still be a
// JSON number. None otherwise (the index must then be loaded).
std::optional<SameMovies> sameMovies(const LibraryIndexFingerprint &previous, QByteArrayView index,
                                     quint64 overridesHash);

} // namespace ondrel::formats
