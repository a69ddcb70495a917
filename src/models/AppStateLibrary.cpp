// The library index: loading "library.json" with the owner's metadata corrections applied, and
// the search over the loaded movies.
#include "AppState.h"

#include "formats/EpochSeconds.h"
#include "formats/LibraryIndex.h"
#include "formats/MetadataOverrides.h"
#include "platform/Background.h"
#include "platform/MemoryPages.h"
#include "platform/TextFinder.h"

#include <QCollator>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QFutureWatcher>
#include <QLocale>
#include <QPromise>
#include <QThread>
#include <QThreadPool>

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstring>
#include <memory>
#include <numeric>
#include <vector>


namespace ondrel {
namespace {

using platform::forEachInParallel;

const QString libraryErrorDomain = QStringLiteral("OndrelLibrary");

// The load works on runs of this many items, or movies, several at once.
constexpr qsizetype runLength = 2048;
// A run gives back the text of its items this many at a time.
constexpr qsizetype releaseStep = 256;
constexpr qsizetype searchFieldCount = 6;

// The whole file, with room after it for the index reader. None when it cannot be read.
std::optional<QByteArray> readPaddedFile(const QString &path)
{
    // Opening a pipe would wait for a writer, and the load with it, for ever.
    if (!QFileInfo(path).isFile())
        return std::nullopt;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        return std::nullopt;
    const qint64 expected = qMax<qint64>(file.size(), 0);
    QByteArray bytes;
    bytes.reserve(expected + formats::libraryIndexPadding);
    // Fresh memory costs a page fault a page: ask for large pages, and take the faults on several
    // threads at once.
    platform::preferLargePages(bytes.data(), bytes.data() + bytes.capacity());
    bytes.resize(expected);
    constexpr qsizetype pageSize = 4096;
    constexpr qsizetype blockSize = qsizetype(1) << 22;
    char *data = bytes.data();
    forEachInParallel((expected + blockSize - 1) / blockSize, [data, expected](qsizetype block) {
        const qsizetype end = std::min<qsizetype>((block + 1) * blockSize, expected);
        for (qsizetype offset = block * blockSize; offset < end; offset += pageSize)
            data[offset] = 0;
    });
    qint64 total = 0;
    while (total < expected) {
        const qint64 read = file.read(data + total, expected - total);
        if (read < 0)
            return std::nullopt;
        if (read == 0)
            break;
        total += read;
    }
    // Shrinking keeps the capacity, so the room stays behind the content.
    bytes.resize(total);
    // Whatever was written after the size was taken.
    const QByteArray rest = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return std::nullopt;
    bytes.append(rest);
    return bytes;
}

// Whether the file gives the movies of the fingerprinted index, read a block at a time: an
// index the scan wrote again unchanged costs no copy of it.
std::optional<formats::SameMovies> sameMoviesInFile(const QString &path,
                                                    const formats::LibraryIndexFingerprint &previous,
                                                    quint64 overridesHash)
{
    if (!QFileInfo(path).isFile())
        return std::nullopt;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        return std::nullopt;
    formats::SameMoviesCheck check(previous, qMax<qint64>(file.size(), 0), overridesHash);
    constexpr qint64 blockSize = qint64(1) << 20;
    const std::unique_ptr<char[]> block(new char[blockSize]);
    while (check.stillSame()) {
        const qint64 read = file.read(block.get(), blockSize);
        if (read < 0)
            return std::nullopt;
        if (read == 0)
            break;
        check.add(QByteArrayView(block.get(), read));
    }
    return check.result();
}

QCollator titleCollator()
{
    // The C locale has no collation rules of its own (Qt would compare code units, with case);
    // take the root order, which English uses unchanged.
    QLocale locale;
    if (locale.language() == QLocale::C)
        locale = QLocale(QLocale::English, QLocale::UnitedStates);
    QCollator collator(locale);
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    return collator;
}

// Collation keys of the items' titles, by position in the file; none for an empty title, which
// sorts first (and for a skipped item, which is never sorted).
using TitleKeys = std::vector<std::optional<QCollatorSortKey>>;

// Items named by their position in the file (an index the parser accepts, at most 4 GB, holds
// far fewer than 2^32 items), in ascending title order; equal titles in the file's order.
class TitleOrder {
public:
    explicit TitleOrder(const TitleKeys &keys)
        : m_keys(keys)
    {
    }
    bool operator()(quint32 a, quint32 b) const
    {
        const std::optional<QCollatorSortKey> &left = m_keys[a];
        const std::optional<QCollatorSortKey> &right = m_keys[b];
        const int titles = !left || !right ? int(bool(left)) - int(bool(right)) : left->compare(*right);
        return titles < 0 || (titles == 0 && a < b);
    }

private:
    const TitleKeys &m_keys;
};

// The runs' orders merged into one. The title range is cut at titles sampled from the runs;
// each task gathers its part of the range from every run and merges the pieces.
std::vector<quint32> mergedOrder(std::vector<std::vector<quint32>> &runs, const TitleKeys &keys, qsizetype count)
{
    if (runs.size() <= 1)
        return runs.empty() ? std::vector<quint32>() : std::move(runs.front());
    const TitleOrder less(keys);
    constexpr size_t sampleStep = 64;
    std::vector<quint32> sample;
    for (const std::vector<quint32> &run : runs) {
        for (size_t i = sampleStep / 2; i < run.size(); i += sampleStep)
            sample.push_back(run[i]);
    }
    std::sort(sample.begin(), sample.end(), less);
    const size_t ranges = std::clamp<size_t>(sample.size() / 8, 1, 64);

    // bounds[r][s]: where range r starts in run s; offsets[r]: where it starts in all.
    std::vector<std::vector<size_t>> bounds(ranges + 1, std::vector<size_t>(runs.size(), 0));
    std::vector<size_t> offsets(ranges + 1, 0);
    for (size_t r = 1; r <= ranges; ++r) {
        for (size_t s = 0; s < runs.size(); ++s) {
            const std::vector<quint32> &run = runs[s];
            bounds[r][s] = r == ranges ? run.size()
                                       : size_t(std::lower_bound(run.begin(), run.end(),
                                                                 sample[r * sample.size() / ranges], less)
                                                - run.begin());
            offsets[r] += bounds[r][s];
        }
    }

    std::vector<quint32> merged(static_cast<size_t>(count));
    forEachInParallel(qsizetype(ranges), [&](qsizetype index) {
        const size_t r = static_cast<size_t>(index);
        // The range's slice of each run is in order already: they are merged two by two.
        std::vector<quint32 *> cuts{merged.data() + offsets[r]};
        for (size_t s = 0; s < runs.size(); ++s) {
            cuts.push_back(std::copy(runs[s].begin() + qptrdiff(bounds[r][s]),
                                     runs[s].begin() + qptrdiff(bounds[r + 1][s]), cuts.back()));
        }
        while (cuts.size() > 2) {
            std::vector<quint32 *> joined{cuts.front()};
            for (size_t i = 0; i + 2 < cuts.size(); i += 2) {
                std::inplace_merge(cuts[i], cuts[i + 1], cuts[i + 2], less);
                joined.push_back(cuts[i + 2]);
            }
            if (cuts.size() % 2 == 0)
                joined.push_back(cuts.back());
            cuts = std::move(joined);
        }
    });
    return merged;
}

// Whether every character is below U+0080; four at a time.
bool isAscii(QStringView text)
{
    const char16_t *units = text.utf16();
    const qsizetype length = text.size();
    quint64 all = 0;
    qsizetype i = 0;
    for (; i + 4 <= length; i += 4) {
        quint64 four;
        std::memcpy(&four, units + i, sizeof four);
        all |= four;
    }
    for (; i < length; ++i)
        all |= units[i];
    return (all & 0xff80'ff80'ff80'ff80) == 0;
}

// Appends the text with every character case-folded (Unicode simple folding, the one Qt's
// case-insensitive comparisons use), after composing it (NFC) so that an accent typed one way
// finds the same accent stored the other way. Characters below U+0300 are already composed.
void appendFolded(QString &out, QStringView text)
{
    const qsizetype start = out.size();
    if (isAscii(text)) {
        // Most text: ASCII folds to lower case, with no table.
        out.resize(start + text.size());
        char16_t *target = reinterpret_cast<char16_t *>(out.data()) + start;
        const char16_t *source = text.utf16();
        for (qsizetype i = 0; i < text.size(); ++i) {
            const char16_t unit = source[i];
            target[i] = char16_t(unit - u'A') < 26 ? char16_t(unit + 32) : unit;
        }
        return;
    }
    QString composed;
    if (std::any_of(text.begin(), text.end(), [](QChar c) { return c.unicode() >= 0x300; })) {
        composed = text.toString().normalized(QString::NormalizationForm_C);
        text = composed;
    }
    const qsizetype length = text.size();
    out.resize(start + length);
    QChar *target = out.data() + start;
    for (qsizetype i = 0; i < length; ++i) {
        const char16_t unit = text[i].unicode();
        if (unit < 0x80) {
            target[i] = QChar(unit >= u'A' && unit <= u'Z' ? char16_t(unit + 32) : unit);
        } else if (QChar::isHighSurrogate(unit) && i + 1 < length && text[i + 1].isLowSurrogate()) {
            const char32_t folded = QChar::toCaseFolded(QChar::surrogateToUcs4(unit, text[i + 1].unicode()));
            target[i] = QChar(QChar::highSurrogate(folded));
            target[i + 1] = QChar(QChar::lowSurrogate(folded));
            ++i;
        } else {
            target[i] = QChar(char16_t(QChar::toCaseFolded(char32_t(unit))));
        }
    }
}

// Title, year, file name, genre, director and cast, joined by one space. Each is folded on its
// own: a space composes with nothing, so the result is that of folding the joined text.
void appendSearchText(QString &out, const LibraryMovie &movie)
{
    const QString *fields[searchFieldCount] = {&movie.title, &movie.year,     &movie.filename,
                                               &movie.genre, &movie.director, &movie.cast};
    for (const QString *field : fields) {
        if (field != fields[0])
            out.append(u' ');
        appendFolded(out, *field);
    }
}

// A separator no query holds (a query with one takes the slow path): no match spans two movies.
constexpr QChar searchSeparator = QChar(u'\0');

// Positions in the list of the part's movies whose text holds the needle, in the file's order.
QList<int> searchIn(const AppState::LibrarySearchIndex &index, const AppState::LibrarySearchIndex::Part &part,
                    const platform::TextFinder &finder, bool holdsSeparator)
{
    QList<int> found;
    const QStringView text(part.text);
    const int *places = index.places.constData() + part.first;
    if (holdsSeparator) {
        for (qsizetype i = 0; i + 1 < part.starts.size(); ++i) {
            const qsizetype length = part.starts[i + 1] - part.starts[i];
            if (length > 0 && text.sliced(part.starts[i], length - 1).contains(finder.needle()))
                found.append(places[i]);
        }
        return found;
    }
    // One pass over the part's text: after a hit, go on at the next movie. Of items that share
    // a start, only the last can have text.
    qsizetype from = 0;
    while (true) {
        const qsizetype hit = finder.indexIn(text, from);
        if (hit < 0)
            break;
        const auto next = std::upper_bound(part.starts.begin(), part.starts.end(), hit);
        found.append(places[(next - part.starts.begin()) - 1]);
        from = *next;
    }
    return found;
}

// The movies of the previous load, by id, with the hashes of their items' texts. Only a load
// under the same overrides (and locale) counts: they shape the movie too.
class ReusableMovies {
public:
    static ReusableMovies of(const std::optional<AppState::PreviousLibraryLoad> &previous, quint64 overridesHash)
    {
        ReusableMovies reusable;
        if (!previous || previous->fingerprint.overrides != overridesHash
            || previous->itemHashes.size() != previous->movies.size())
            return reusable;
        reusable.m_movies = previous->movies;
        reusable.m_hashes = previous->itemHashes;
        reusable.m_places.reserve(previous->movies.size());
        for (qsizetype place = 0; place < previous->movies.size(); ++place)
            reusable.m_places.insert(previous->movies[place].id, place);
        return reusable;
    }

    bool isEmpty() const { return m_places.isEmpty(); }

    // The movie the item gave last time, when its id and text are the same.
    std::optional<LibraryMovie> find(const QString &id, quint64 hash) const
    {
        const auto found = m_places.constFind(id);
        if (found == m_places.constEnd() || m_hashes[*found] != hash)
            return std::nullopt;
        return m_movies[*found];
    }

private:
    QList<LibraryMovie> m_movies;
    QList<quint64> m_hashes;
    QHash<QString, qsizetype> m_places;
};

QString runningCountText(qsizetype count)
{
    return QStringLiteral("Running • %1 movie%2").arg(count).arg(count == 1 ? "" : "s");
}

} // namespace

QString AppState::libraryIndexPath()
{
    return backendFolderURL(QStringLiteral("Backend")) + QStringLiteral("/cache/library.json");
}

AppState::LibraryIndexLoad AppState::loadLibraryIndex(const QString &indexPath, const QString &overridesPath,
                                                      const std::optional<PreviousLibraryLoad> &previous)
{
    LibraryIndexLoad load;
    try {
        QByteArray overridesBytes;
        QFile overridesFile(overridesPath);
        if (overridesFile.open(QIODevice::ReadOnly))
            overridesBytes = overridesFile.readAll();
        // The titles' order follows the locale: another one sorts the same files otherwise.
        const quint64 overridesHash =
            formats::contentHash(overridesBytes) ^ qHash(titleCollator().locale().name());
        if (previous) {
            if (const std::optional<formats::SameMovies> same =
                    sameMoviesInFile(indexPath, previous->fingerprint, overridesHash)) {
                load.unchanged = true;
                load.updated = same->updated;
                load.fingerprint = same->fingerprint;
                return load;
            }
        }
        std::optional<QByteArray> bytes = readPaddedFile(indexPath);
        if (!bytes) {
            load.error = OndrelError(libraryErrorDomain, 1, QStringLiteral("The library index could not be read."));
            return load;
        }
        const formats::MetadataOverrides overrides =
            formats::parseMetadataOverrides(overridesBytes).value_or(formats::MetadataOverrides());
        overridesBytes = QByteArray();

        QString problem;
        std::unique_ptr<formats::LibraryIndexDocument> document =
            formats::LibraryIndexDocument::parse(std::move(*bytes), &problem);
        if (!document) {
            load.error = OndrelError(libraryErrorDomain, 1, problem);
            return load;
        }
        load.updated = document->updated();
        load.fingerprint = document->fingerprint(overridesHash);
        const qsizetype items = document->itemCount();
        const ReusableMovies reusable = ReusableMovies::of(previous, overridesHash);

        // Each task reads a run of items once, in the file's order: their movies, the sort keys
        // of their titles and their search text, while it is at hand; then it gives back the
        // run's text, so that the file and all the movies are never in memory at once. Only
        // movies take room: a file of many items that are none costs little.
        TitleKeys keys(static_cast<size_t>(items));
        const qsizetype runCount = (items + runLength - 1) / runLength;
        std::vector<std::vector<quint32>> runs(static_cast<size_t>(runCount)); // positions of movies
        std::vector<std::vector<LibraryMovie>> found(runs.size());                // the movies there
        std::vector<quint32> indexInRun(static_cast<size_t>(items));             // where in found
        std::vector<quint64> hashes(static_cast<size_t>(items));                 // of the items' texts
        std::vector<std::optional<QString>> problems(runs.size());
        load.search.parts.resize(runCount);
        LibrarySearchIndex::Part *parts = load.search.parts.data();
        const TitleOrder less(keys);
        // One task for each processor, each taking the next run in turn: a reader, a collator
        // and the memory they hold serve all of a task's runs (on one processor, one task).
        std::atomic<qsizetype> nextRun{0};
        const qsizetype tasks = std::min<qsizetype>(runCount, std::max(1, QThread::idealThreadCount()));
        forEachInParallel(tasks, [&](qsizetype) {
            formats::LibraryIndexDocument::Reader reader(*document, overrides);
            // A collator of its own: QCollator is not made for use by several threads at once.
            const QCollator collator = titleCollator();
            for (qsizetype index = nextRun++; index < runCount; index = nextRun++) {
                std::vector<quint32> &run = runs[static_cast<size_t>(index)];
                std::vector<LibraryMovie> &movies = found[static_cast<size_t>(index)];
                const qsizetype first = index * runLength;
                const qsizetype end = std::min(first + runLength, items);
                // The search text of the run's items: each movie's ended by the separator, an
                // empty one for the other items. Made while the movie's text is in the cache.
                LibrarySearchIndex::Part &part = parts[index];
                part.first = first;
                part.starts.reserve(end - first + 1);
                qsizetype released = first;
                for (qsizetype position = first; position < end; ++position) {
                    // The text of the items read goes back as the run goes on: the runs under
                    // way would otherwise hold theirs beside everything they make of it.
                    if (position - released >= releaseStep) {
                        document->releaseItems(released, position);
                        released = position;
                    }
                    part.starts.append(part.text.size());
                    const quint64 hash = document->itemTextHash(position);
                    std::optional<formats::IndexedMovie> movie;
                    if (!reusable.isEmpty())
                        movie = reusable.find(document->itemId(position), hash);
                    if (!movie)
                        movie = reader.movie(position);
                    if (!movie)
                        continue;
                    if (!movie->title.isEmpty())
                        keys[static_cast<size_t>(position)] = collator.sortKey(movie->title);
                    appendSearchText(part.text, *movie);
                    part.text.append(searchSeparator);
                    indexInRun[static_cast<size_t>(position)] = quint32(movies.size());
                    movies.push_back(std::move(*movie));
                    hashes[static_cast<size_t>(position)] = hash;
                    run.push_back(quint32(position));
                }
                part.starts.append(part.text.size());
                part.text.squeeze(); // held as long as the list
                // The reader keeps its first problem; a task takes runs in ascending order, so
                // the first run with one has its own.
                problems[static_cast<size_t>(index)] = reader.problem();
                document->releaseItems(released, end);
                std::sort(run.begin(), run.end(), less);
            }
        });
        // One item that is not JSON makes the whole file unreadable.
        for (const std::optional<QString> &itemProblem : problems) {
            if (itemProblem) {
                load = LibraryIndexLoad();
                load.error = OndrelError(libraryErrorDomain, 1, *itemProblem);
                return load;
            }
        }
        qsizetype count = 0;
        for (const std::vector<quint32> &run : runs)
            count += qsizetype(run.size());
        const std::vector<quint32> order = mergedOrder(runs, keys, count);
        load.search.places = QList<int>(items, -1);
        int *places = load.search.places.data();
        load.search.itemHashes.resize(count);
        quint64 *itemHashes = load.search.itemHashes.data();
        for (size_t place = 0; place < order.size(); ++place) {
            places[order[place]] = int(place);
            itemHashes[place] = hashes[order[place]];
        }
        // The runs' movies go into the list in the file's order, each run's memory given back
        // as soon as it is empty, so that the movies are never held twice. Then they move to
        // their places within the list, one cycle of places at a time: each moves once.
        std::vector<int> source(static_cast<size_t>(count)); // by place, where its movie stands
        load.movies.reserve(count);
        for (size_t index = 0; index < found.size(); ++index) {
            const qsizetype first = qsizetype(index) * runLength;
            const qsizetype end = std::min(first + runLength, items);
            for (qsizetype position = first; position < end; ++position) {
                if (places[position] >= 0)
                    source[size_t(places[position])] = int(load.movies.size()) + int(indexInRun[size_t(position)]);
            }
            for (LibraryMovie &movie : found[index])
                load.movies.append(std::move(movie));
            std::vector<LibraryMovie>().swap(found[index]);
        }
        LibraryMovie *movies = load.movies.data();
        for (size_t start = 0; start < source.size(); ++start) {
            if (source[start] < 0 || size_t(source[start]) == start)
                continue;
            LibraryMovie carried = std::move(movies[start]);
            size_t place = start;
            while (size_t(source[place]) != start) {
                const size_t from = size_t(source[place]);
                movies[place] = std::move(movies[from]);
                source[place] = -1;
                place = from;
            }
            movies[place] = std::move(carried);
            source[place] = -1;
        }
        // Returning the rest of the memory (many small sort keys among it) takes a while; no one
        // needs to wait for it, and on a busy or single processor it must not slow the load. The runs'
        // movies lay between the strings that stay, where the allocator keeps freed memory for
        // itself: it is told to give it back.
        platform::utilityPool()->start(
            [document = std::shared_ptr<formats::LibraryIndexDocument>(std::move(document)),
             keys = std::make_shared<TitleKeys>(std::move(keys))]() mutable {
                document.reset();
                keys.reset();
                platform::returnFreeMemory();
            });
    } catch (const std::exception &error) {
        // Out of memory, most likely; the previous list stays.
        load = LibraryIndexLoad();
        load.error = OndrelError(libraryErrorDomain, 1, QString::fromLocal8Bit(error.what()));
    }
    return load;
}

void AppState::refreshLibraryIndex(bool force)
{
    const QString indexPath = libraryIndexPath();
    if (m_libraryIndexLoadInFlight) {
        // A forced load comes from a change the owner made; it must not be lost.
        if (force)
            m_libraryIndexReloadQueued = true;
        return;
    }
    if (!force) {
        // One stat gives the date and the size; no date means no file (or no access).
        const QFileInfo info(indexPath);
        const QDateTime modified = info.lastModified();
        if (modified.isValid()) {
            const quint64 size = static_cast<quint64>(qMax<qint64>(info.size(), 0));
            if (m_lastLibraryIndexModificationDate == modified && m_lastLibraryIndexSize == size)
                return;
            m_lastLibraryIndexModificationDate = modified;
            m_lastLibraryIndexSize = size;
        }
    }

    m_libraryIndexLoadInFlight = true;
    // The load has a thread of its own: one that cannot be made is known at once, where a pool
    // would keep the load waiting for ever.
    auto promise = std::make_shared<QPromise<LibraryIndexLoad>>();
    auto *watcher = new QFutureWatcher<LibraryIndexLoad>(this);
    connect(watcher, &QFutureWatcher<LibraryIndexLoad>::finished, this, [this, watcher] {
        watcher->deleteLater();
        applyLibraryIndexLoad(watcher->future().takeResult());
    });
    watcher->setFuture(promise->future());
    // Only while the list shown is the one the fingerprinted files gave.
    std::optional<PreviousLibraryLoad> previous;
    if (libraryListFromIndex() && m_libraryIndexFingerprint)
        previous = PreviousLibraryLoad{*m_libraryIndexFingerprint, m_librarySearch.movies, m_librarySearch.itemHashes};
    const bool started = platform::startDetachedThread([promise, indexPath, overridesPath = metadataOverridesPath(),
                                                        previous = std::move(previous)] {
        promise->start();
        promise->addResult(loadLibraryIndex(indexPath, overridesPath, previous));
        promise->finish();
    });
    if (!started) {
        delete watcher;
        // The list shown stays; the next tick tries again, although the file has not changed.
        m_lastLibraryIndexModificationDate.reset();
        m_lastLibraryIndexSize.reset();
        LibraryIndexLoad failed;
        failed.error = OndrelError(libraryErrorDomain, 1,
                                   QStringLiteral("No thread could be started to load the library index."));
        applyLibraryIndexLoad(std::move(failed));
    }
}

void AppState::applyLibraryIndexLoad(LibraryIndexLoad load)
{
    m_libraryIndexLoadInFlight = false;
    if (load.error) {
        if (serverRunning() && libraryMovies().isEmpty())
            backendStatusText.set(QStringLiteral("Scanning library…"));
    } else if (load.unchanged && !libraryListFromIndex()) {
        // The list was replaced while the files were compared: the next look loads them whole.
        m_libraryIndexFingerprint.reset();
        m_lastLibraryIndexModificationDate.reset();
        m_lastLibraryIndexSize.reset();
    } else if (load.unchanged) {
        // The same movies: the list shown stays as it is, only the scan time is new.
        m_libraryIndexFingerprint = load.fingerprint;
        if (load.updated)
            lastLibraryScanDate.set(formats::dateFromEpochSeconds(*load.updated));
        if (serverRunning() && !isScanning())
            backendStatusText.set(runningCountText(libraryMovies().size()));
    } else {
        // Freeing a large list takes a while: the last references go to the pool.
        auto previous = std::make_shared<std::pair<QList<LibraryMovie>, LibrarySearchIndex>>(
            libraryMovies(), std::move(m_librarySearch));
        // The search text is in place before anyone hears of the new list.
        m_librarySearch = std::move(load.search);
        m_librarySearch.movies = load.movies;
        m_libraryIndexFingerprint = load.fingerprint;
        libraryMovies.set(std::move(load.movies));
        platform::utilityPool()->start([previous = std::move(previous)]() mutable { previous.reset(); });
        if (load.updated)
            lastLibraryScanDate.set(formats::dateFromEpochSeconds(*load.updated));
        if (serverRunning() && !isScanning())
            backendStatusText.set(runningCountText(libraryMovies().size()));
    }
    if (m_libraryIndexReloadQueued) {
        m_libraryIndexReloadQueued = false;
        refreshLibraryIndex(true);
    }
}

bool AppState::libraryListFromIndex() const
{
    return m_librarySearch.movies.constData() == libraryMovies().constData()
           && m_librarySearch.movies.size() == libraryMovies().size();
}

QList<int> AppState::searchLibrary(const QString &query) const
{
    const QList<LibraryMovie> &movies = libraryMovies();
    QList<int> shown;
    const QString trimmed = query.trimmed();
    if (trimmed.isEmpty()) {
        shown.resize(movies.size());
        std::iota(shown.begin(), shown.end(), 0);
        return shown;
    }
    QString needle;
    appendFolded(needle, trimmed);

    const LibrarySearchIndex &index = m_librarySearch;
    if (!libraryListFromIndex()) {
        // The list reached the property some other way: fold each movie's text now.
        QString text;
        for (qsizetype i = 0; i < movies.size(); ++i) {
            text.clear();
            appendSearchText(text, movies[i]);
            if (text.contains(needle))
                shown.append(static_cast<int>(i));
        }
        return shown;
    }

    // The parts are searched several at once. They follow the file, not the list: their hits
    // are marked by position in the list and read out in its order.
    const bool holdsSeparator = needle.contains(searchSeparator);
    const platform::TextFinder finder(needle);
    const qsizetype partCount = index.parts.size();
    std::vector<QList<int>> hits(static_cast<size_t>(partCount));
    forEachInParallel(partCount, [&](qsizetype part) {
        hits[static_cast<size_t>(part)] = searchIn(index, index.parts[part], finder, holdsSeparator);
    });
    qsizetype total = 0;
    std::vector<quint64> marks(static_cast<size_t>((movies.size() + 63) / 64), 0);
    for (const QList<int> &partHits : hits) {
        total += partHits.size();
        for (const int place : partHits)
            marks[size_t(place) / 64] |= quint64(1) << (place % 64);
    }
    shown.reserve(total);
    for (size_t word = 0; word < marks.size(); ++word) {
        for (quint64 bits = marks[word]; bits != 0; bits &= bits - 1)
            shown.append(int(word * 64) + std::countr_zero(bits));
    }
    return shown;
}

} // namespace ondrel
