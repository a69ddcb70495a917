#pragma once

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
// much spare capacity are parsed where they lie; others are copied first.
inline constexpr qsizetype libraryIndexPadding = 64;

// One movie of the backend's "library.json", with the owner's overrides applied.
using IndexedMovie = LibraryMovie;

// A parsed "library.json", whose items can be read one by one, by several threads at once.
class LibraryIndexDocument {
public:
    // None when the bytes are not JSON, their top level is not an object or it has no "items"
    // object; `problem` then says which. The bytes are released as soon as they are parsed.
    static std::unique_ptr<LibraryIndexDocument> parse(QByteArray bytes, QString *problem = nullptr);
    ~LibraryIndexDocument();

    // The index's "updated" time, seconds since 1970.
    std::optional<double> updated() const;
    // Items of "items", in the file's order, skipped ones included.
    qsizetype itemCount() const;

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

    private:
        struct Cache;
        const LibraryIndexDocument &m_document;
        const MetadataOverrides &m_overrides;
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
