/*
 * Hashes a movie by passing the result of each step on as the next seed, over the same fields that
 * its equality compares.
 */
#include "LibraryMovie.h"

#include <QHashFunctions>

namespace ondrel {
namespace {

// An absent optional hashes differently from every present value.
template <typename T>
size_t hashOptional(const std::optional<T> &value, size_t seed)
{
    return value ? qHashMulti(seed, true, *value) : qHashMulti(seed, false);
}

} // namespace

size_t qHash(const LibraryMovie &movie, size_t seed)
{
    seed = qHashMulti(seed, movie.id, movie.title, movie.year, movie.folder, movie.sourcePath, movie.filename,
                      movie.genre, movie.director, movie.cast, movie.description);
    seed = hashOptional(movie.duration, seed);
    seed = hashOptional(movie.fileSize, seed);
    // Chaining the seed makes track order count, as it does in the list's equality.
    return qHashRange(movie.audioTracks.begin(), movie.audioTracks.end(), seed);
}

} // namespace ondrel
