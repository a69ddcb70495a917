#pragma once

#include "LibraryIndexFingerprint.h"
#include "LibraryMovie.h"

#include "MetadataOverrides.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

namespace ondrel::formats {

// Spare bytes the reader may look at past the end of the content. Bytes whose array has that
// much spare capacity, and that no one else holds, are kept as they are; others are copied first.
inline constexpr qsizetype libraryIndexPadding = 64;

// One movie of the backend's "library.json", with the owner's overrides applied.
using IndexedMovie = LibraryMovie;

// A "library.json" whose items can be read one by one, by several threads at once. It keeps the
// file's text and where each item lies in it, not a parsed tree: each item is parsed when read,
// and the text of items read for the last time can be given back while their movies are kept.
class LibraryIndexDocument {
public:
    // None when the bytes are not JSON, their top level is not an object or it has no "items"
    // object; `problem` then says which. The items kept for reading are checked as they are
    // read, all the rest of the file here.
    static std::unique_ptr<LibraryIndexDocument> parse(QByteArray bytes, QString *problem = nullptr);
    ~LibraryIndexDocument();

    // The index's "updated" time, seconds since 1970.
    std::optional<double> updated() const;
    // The file's fingerprint with overrides of that hash; taken before any item is released.
    LibraryIndexFingerprint fingerprint(quint64 overridesHash) const;
    // Items of "items" that may be movies, in the file's order: objects whose text mentions a
    // video. The others are checked when the document is parsed and then left out.
    qsizetype itemCount() const;
    // The id (member name) of the item at the position, and a hash of its text: an item whose id
    // and text are those of an item read before gives the same movie under the same overrides.
    QString itemId(qsizetype position) const;
    quint64 itemTextHash(qsizetype position) const;

    // Gives back the memory of the text of the items [first, end); none of them may be read
    // again, nor their ids taken. Several threads may release disjoint ranges at once.
    void releaseItems(qsizetype first, qsizetype end);

    // Reads items with their overrides applied; one reader for each thread (it keeps the texts
    // that repeat from movie to movie). An item without a "video" object, or a position out of
    // range, gives none.
    class Reader {
    public:
        Reader(const LibraryIndexDocument &document, const MetadataOverrides &overrides);
        ~Reader();
        std::optional<IndexedMovie> movie(qsizetype position);
        // The title alone, by the same rules.
        std::optional<QString> title(qsizetype position);
        // Set by the first item read whose text is not JSON (it gives none): then the whole
        // file is not JSON, and no movie of it counts.
        const std::optional<QString> &problem() const;

    private:
        struct Cache;
        const LibraryIndexDocument &m_document;
        std::unique_ptr<Cache> m_cache;
    };

private:
    struct Private;
    explicit LibraryIndexDocument(std::unique_ptr<Private> data);
    std::unique_ptr<Private> d;
};

struct LibraryIndex {
    std::optional<double> updated; // seconds since 1970
    QList<IndexedMovie> movies;    // in the order of the file's "items"
};

// The whole index in one go, read on the calling thread.
std::optional<LibraryIndex> parseLibraryIndex(QByteArray bytes, const MetadataOverrides &overrides,
                                              QString *problem = nullptr);

} // namespace ondrel::formats
