#include "LibraryIndexFingerprint.h"

#include <simdjson.h>

#include <cstring>
#include <string>

namespace ondrel::formats {
namespace {

constexpr quint64 multiplier = 0x9E3779B97F4A7C15ull;

quint64 mix(quint64 lane, quint64 word)
{
    lane ^= word;
    lane *= multiplier;
    return lane ^ (lane >> 29);
}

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

quint64 contentHash(QByteArrayView bytes)
{
    // Four lanes, so that the multiplications of neighbouring words overlap.
    quint64 lanes[4] = {0x243F6A8885A308D3ull, 0x13198A2E03707344ull, 0xA4093822299F31D0ull, 0x082EFA98EC4E6C89ull};
    const char *data = bytes.data();
    const qsizetype size = bytes.size();
    qsizetype offset = 0;
    for (; offset + 32 <= size; offset += 32) {
        quint64 words[4];
        std::memcpy(words, data + offset, sizeof words);
        for (int lane = 0; lane < 4; ++lane)
            lanes[lane] = mix(lanes[lane], words[lane]);
    }
    quint64 hash = quint64(size);
    for (const quint64 lane : lanes)
        hash = mix(hash, lane);
    for (; offset < size; ++offset)
        hash = mix(hash, quint64(quint8(data[offset])));
    return mix(hash, hash >> 32);
}

LibraryIndexFingerprint fingerprintOf(QByteArrayView index, std::optional<qsizetype> updatedStart,
                                      quint64 overridesHash)
{
    LibraryIndexFingerprint fingerprint;
    fingerprint.overrides = overridesHash;
    fingerprint.size = index.size();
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
    if (overridesHash != previous.overrides)
        return std::nullopt;
    if (previous.updatedStart < 0) {
        if (index.size() != previous.size || contentHash(index) != previous.before)
            return std::nullopt;
        return SameMovies{std::nullopt, previous};
    }
    const qsizetype afterLength = previous.size - previous.updatedEnd;
    if (index.size() < previous.updatedStart + afterLength)
        return std::nullopt;
    const qsizetype end = numberEnd(index, previous.updatedStart);
    if (index.size() - end != afterLength || contentHash(index.first(previous.updatedStart)) != previous.before
        || contentHash(index.sliced(end)) != previous.after)
        return std::nullopt;
    const std::optional<double> updated = jsonNumber(index.sliced(previous.updatedStart, end - previous.updatedStart));
    if (!updated)
        return std::nullopt;
    SameMovies same{updated, previous};
    same.fingerprint.size = index.size();
    same.fingerprint.updatedEnd = end;
    return same;
}

} // namespace ondrel::formats
