#pragma once

#include <QByteArray>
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

// contentHash of bytes given a piece at a time.
class ContentHasher {
public:
    void add(QByteArrayView bytes);
    quint64 result() const;

private:
    void addBlock(const char *block);

    quint64 m_lanes[4] = {0x243F6A8885A308D3ull, 0x13198A2E03707344ull, 0xA4093822299F31D0ull,
                          0x082EFA98EC4E6C89ull};
    char m_pending[32] = {};
    qsizetype m_pendingSize = 0;
    qsizetype m_size = 0;
};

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

// sameMovies for an index of `size` bytes read a piece at a time, so that a file is compared
// without holding all of it.
class SameMoviesCheck {
public:
    SameMoviesCheck(const LibraryIndexFingerprint &previous, qsizetype size, quint64 overridesHash);
    // False once the index is known to differ: the rest need not be read.
    bool stillSame() const { return m_same; }
    void add(QByteArrayView piece);
    // Once the index's `size` bytes were added.
    std::optional<SameMovies> result() const;

private:
    LibraryIndexFingerprint m_previous;
    qsizetype m_size;
    qsizetype m_numberEnd = -1; // where the "updated" number's text must end
    qsizetype m_offset = 0;
    bool m_same = true;
    ContentHasher m_before;
    ContentHasher m_after;
    QByteArray m_number;
};

} // namespace ondrel::formats
