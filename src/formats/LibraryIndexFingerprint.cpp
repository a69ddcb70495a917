/*
 * Hashes bytes independently of how they are split into pieces, and uses this to tell whether a
 * new index differs from a fingerprinted one in more than the text of one number. The fingerprint
 * holds separate hashes for the bytes on either side of that number. The check derives from the
 * two sizes where the number must now end, then routes incoming bytes to a hasher or to the
 * number's buffer. A mismatch found on the way makes it ignore further pieces; the hashes
 * themselves are compared in result(), which needs the announced size to have arrived.
 */
#include "LibraryIndexFingerprint.h"

#include <simdjson.h>

#include <algorithm>
#include <cstring>
#include <string>

namespace ondrel::formats {
namespace {

constexpr quint64 multiplier = 0x9E3779B97F4A7C15ull;

// The shift brings high bits back down, since a multiplication carries changes only upwards. Each
// step is reversible, so two different lanes given the same word stay different.
quint64 mix(quint64 lane, quint64 word)
{
    lane ^= word;
    lane *= multiplier;
    return lane ^ (lane >> 29);
}

// Tests characters, not grammar: "1-2" passes here and is refused later by jsonNumber.
bool isNumberCharacter(char c)
{
    return (c >= '0' && c <= '9') || c == '-' || c == '+' || c == '.' || c == 'e' || c == 'E';
}

// Where the number text starting at `start` ends.
qsizetype numberEnd(QByteArrayView text, qsizetype start)
{
    qsizetype end = start;
    while (end < text.size() && isNumberCharacter(text[end]))
        ++end;
    return end;
}

// The value of a JSON number's text; none when the text is not one.
std::optional<double> jsonNumber(QByteArrayView text)
{
    if (text.isEmpty())
        return std::nullopt;
    // simdjson may read past the end of its input, so the text is copied into a buffer with
    // padding.
    const simdjson::padded_string padded(text.data(), size_t(text.size()));
    simdjson::dom::parser parser;
    simdjson::dom::element value;
    if (parser.parse(padded).get(value) != simdjson::SUCCESS)
        return std::nullopt;
    double number = 0;
    if (value.get_double().get(number) != simdjson::SUCCESS)
        return std::nullopt;
    return number;
}

} // namespace

void ContentHasher::addBlock(const char *block)
{
    quint64 words[4];
    std::memcpy(words, block, sizeof words);
    for (int lane = 0; lane < 4; ++lane)
        m_lanes[lane] = mix(m_lanes[lane], words[lane]);
}

void ContentHasher::add(QByteArrayView bytes)
{
    const char *data = bytes.data();
    qsizetype size = bytes.size();
    m_size += size;
    // Blocks are cut at multiples of 32 from the start of the stream, not of the piece: with 20
    // bytes pending, a piece of 50 gives 12 to complete that block, then one whole block, and
    // leaves 6 pending.
    if (m_pendingSize > 0) {
        const qsizetype taken = std::min<qsizetype>(size, 32 - m_pendingSize);
        std::memcpy(m_pending + m_pendingSize, data, size_t(taken));
        m_pendingSize += taken;
        data += taken;
        size -= taken;
        if (m_pendingSize < 32)
            return;
        addBlock(m_pending);
        m_pendingSize = 0;
    }
    // Four lanes, so that the multiplications of neighbouring words overlap.
    for (; size >= 32; data += 32, size -= 32)
        addBlock(data);
    std::memcpy(m_pending, data, size_t(size));
    m_pendingSize = size;
}

quint64 ContentHasher::result() const
{
    quint64 hash = quint64(m_size);
    for (const quint64 lane : m_lanes)
        hash = mix(hash, lane);
    for (qsizetype offset = 0; offset < m_pendingSize; ++offset)
        hash = mix(hash, quint64(quint8(m_pending[offset])));
    return mix(hash, hash >> 32);
}

quint64 contentHash(QByteArrayView bytes)
{
    ContentHasher hasher;
    hasher.add(bytes);
    return hasher.result();
}

LibraryIndexFingerprint fingerprintOf(QByteArrayView index, std::optional<qsizetype> updatedStart,
                                      quint64 overridesHash)
{
    LibraryIndexFingerprint fingerprint;
    fingerprint.overrides = overridesHash;
    fingerprint.size = index.size();
    // Without a usable start, the first hash covers the whole index and updatedStart stays -1,
    // which makes SameMoviesCheck demand an equal size and compare everything.
    if (!updatedStart || *updatedStart < 0 || *updatedStart >= index.size()) {
        fingerprint.before = contentHash(index);
        return fingerprint;
    }
    fingerprint.updatedStart = *updatedStart;
    fingerprint.updatedEnd = numberEnd(index, *updatedStart);
    fingerprint.before = contentHash(index.first(fingerprint.updatedStart));
    fingerprint.after = contentHash(index.sliced(fingerprint.updatedEnd));
    return fingerprint;
}

std::optional<SameMovies> sameMovies(const LibraryIndexFingerprint &previous, QByteArrayView index,
                                     quint64 overridesHash)
{
    SameMoviesCheck check(previous, index.size(), overridesHash);
    check.add(index);
    return check.result();
}

SameMoviesCheck::SameMoviesCheck(const LibraryIndexFingerprint &previous, qsizetype size, quint64 overridesHash)
    : m_previous(previous)
    , m_size(size)
{
    // A scan time is a short number; anything longer is another file.
    constexpr qsizetype longestNumber = 64;
    if (overridesHash != previous.overrides)
        m_same = false;
    else if (previous.updatedStart < 0)
        m_same = size == previous.size;
    else {
        // The byte count after the number must be unchanged: if the old index had 1000 bytes and
        // its number spanned 20 to 30, one of 1001 bytes keeps 970 after it, so its number ends at
        // 31.
        m_numberEnd = size - (previous.size - previous.updatedEnd);
        m_same = m_numberEnd > previous.updatedStart && m_numberEnd - previous.updatedStart <= longestNumber;
    }
}

void SameMoviesCheck::add(QByteArrayView piece)
{
    if (!m_same)
        return;
    if (m_offset + piece.size() > m_size) {
        m_same = false;
        return;
    }
    const qsizetype start = m_offset;
    m_offset += piece.size();
    if (m_previous.updatedStart < 0) {
        m_before.add(piece);
        return;
    }
    // The piece's parts before, in and after the number's text.
    const auto part = [&](qsizetype from, qsizetype to) {
        // Clamping gives an empty view for a part outside the piece. A piece of 16 bytes starting
        // at 16, with a number spanning 20 to 31, splits into 4, 11 and 1 bytes.
        const qsizetype first = std::clamp(from - start, qsizetype(0), piece.size());
        const qsizetype last = std::clamp(to - start, qsizetype(0), piece.size());
        return piece.sliced(first, last - first);
    };
    m_before.add(part(0, m_previous.updatedStart));
    const QByteArrayView number = part(m_previous.updatedStart, m_numberEnd);
    if (!std::all_of(number.begin(), number.end(), isNumberCharacter)) {
        m_same = false;
        return;
    }
    m_number.append(number);
    const QByteArrayView after = part(m_numberEnd, m_size);
    // The number ends where the bytes after it start.
    if (start + piece.size() > m_numberEnd && start <= m_numberEnd && isNumberCharacter(after.front())) {
        m_same = false;
        return;
    }
    m_after.add(after);
}

std::optional<SameMovies> SameMoviesCheck::result() const
{
    if (!m_same || m_offset != m_size || m_before.result() != m_previous.before)
        return std::nullopt;
    if (m_previous.updatedStart < 0)
        return SameMovies{std::nullopt, m_previous};
    if (m_after.result() != m_previous.after)
        return std::nullopt;
    const std::optional<double> updated = jsonNumber(m_number);
    if (!updated)
        return std::nullopt;
    // The start and both hashes carry over; the size and the number's end are updated, so the
    // result describes the new index and can serve as the next comparison's starting point.
    SameMovies same{updated, m_previous};
    same.fingerprint.size = m_size;
    same.fingerprint.updatedEnd = m_numberEnd;
    return same;
}

} // namespace ondrel::formats
