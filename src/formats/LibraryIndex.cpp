#include "LibraryIndex.h"

#include <simdjson.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace ondrel::formats {
namespace {

using simdjson::dom::element;
using simdjson::dom::element_type;
using simdjson::dom::object;

static_assert(libraryIndexPadding >= qsizetype(simdjson::SIMDJSON_PADDING));

QString fromUtf8(std::string_view text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// Folders, years and audio track names repeat across thousands of movies: convert each once and
// share the string. The views point into the parser's string buffer, which outlives the map.
class SharedStrings {
public:
    QString get(std::string_view text)
    {
        if (text.empty())
            return {};
        const auto found = m_strings.find(text);
        if (found != m_strings.end())
            return found->second;
        QString converted = fromUtf8(text);
        if (m_strings.size() < maximumEntries)
            m_strings.emplace(text, converted);
        return converted;
    }

private:
    static constexpr size_t maximumEntries = 4096;
    std::unordered_map<std::string_view, QString> m_strings;
};

bool isNumber(element value)
{
    const element_type type = value.type();
    return type == element_type::INT64 || type == element_type::UINT64 || type == element_type::DOUBLE;
}

double numberValue(element value)
{
    switch (value.type()) {
    case element_type::INT64:
        return static_cast<double>(value.get_int64().value_unsafe());
    case element_type::UINT64:
        return static_cast<double>(value.get_uint64().value_unsafe());
    default:
        return value.get_double().value_unsafe();
    }
}

std::optional<std::string_view> stringValue(element value)
{
    if (value.type() != element_type::STRING)
        return std::nullopt;
    return value.get_string().value_unsafe();
}

// A whole number in decimal digits; a fractional one gives none. Doubles beyond the range of a
// 64-bit integer are written digit by digit rather than converted.
std::optional<QString> yearText(element value)
{
    switch (value.type()) {
    case element_type::INT64:
        return QString::number(value.get_int64().value_unsafe());
    case element_type::UINT64:
        return QString::number(value.get_uint64().value_unsafe());
    case element_type::DOUBLE: {
        const double number = value.get_double().value_unsafe();
        if (!std::isfinite(number) || std::trunc(number) != number)
            return std::nullopt;
        if (std::fabs(number) < 0x1p62)
            return QString::number(static_cast<qint64>(number));
        return QString::number(number, 'f', 0);
    }
    default:
        return std::nullopt;
    }
}

// A byte count: negative numbers give none, fractions are dropped, larger values stop at 2^64 - 1.
std::optional<quint64> byteCount(element value)
{
    switch (value.type()) {
    case element_type::INT64: {
        const int64_t number = value.get_int64().value_unsafe();
        return number < 0 ? std::nullopt : std::optional<quint64>(static_cast<quint64>(number));
    }
    case element_type::UINT64:
        return value.get_uint64().value_unsafe();
    case element_type::DOUBLE: {
        const double number = value.get_double().value_unsafe();
        if (!(number >= 0))
            return std::nullopt;
        if (number >= 0x1p64)
            return std::numeric_limits<quint64>::max();
        return static_cast<quint64>(number);
    }
    default:
        return std::nullopt;
    }
}

// The "video" members the application reads; a member of the wrong type counts as absent, and
// of a repeated member the last one counts.
struct Video {
    std::optional<std::string_view> title, filename, sourceFolder, sourcePath, genre, director, cast, description;
    std::optional<element> year;
    std::optional<double> duration;
    std::optional<element> audioTracks;
};

Video readVideo(object video)
{
    Video read;
    for (const auto field : video) {
        const std::string_view key = field.key;
        const element value = field.value;
        if (key == "title")
            read.title = stringValue(value);
        else if (key == "filename")
            read.filename = stringValue(value);
        else if (key == "year")
            read.year = value;
        else if (key == "sourceFolder")
            read.sourceFolder = stringValue(value);
        else if (key == "sourcePath")
            read.sourcePath = stringValue(value);
        else if (key == "duration")
            read.duration = isNumber(value) ? std::optional<double>(numberValue(value)) : std::nullopt;
        else if (key == "audioTracks")
            read.audioTracks = value;
        else if (key == "genre")
            read.genre = stringValue(value);
        else if (key == "director")
            read.director = stringValue(value);
        else if (key == "cast")
            read.cast = stringValue(value);
        else if (key == "description")
            read.description = stringValue(value);
    }
    return read;
}

// Each track's "label", else its "codecLabel"; tracks with neither are left out. Anything but
// an array of objects gives no tracks.
QStringList audioTrackNames(element tracks, SharedStrings &strings)
{
    simdjson::dom::array array;
    if (tracks.get_array().get(array) != simdjson::SUCCESS)
        return {};
    QStringList names;
    for (const element track : array) {
        object fields;
        if (track.get_object().get(fields) != simdjson::SUCCESS)
            return {};
        std::optional<std::string_view> label;
        std::optional<std::string_view> codecLabel;
        for (const auto field : fields) {
            if (field.key == "label")
                label = stringValue(field.value);
            else if (field.key == "codecLabel")
                codecLabel = stringValue(field.value);
        }
        if (label)
            names.append(strings.get(*label));
        else if (codecLabel)
            names.append(strings.get(*codecLabel));
    }
    return names;
}

std::optional<quint64> signatureSize(element signature)
{
    object fields;
    if (signature.get_object().get(fields) != simdjson::SUCCESS)
        return std::nullopt;
    std::optional<quint64> size;
    for (const auto field : fields) {
        if (field.key == "size")
            size = byteCount(field.value);
    }
    return size;
}

// The override's text when the entry has that key, else the index's text, else empty.
QString overridden(const MetadataOverride *entry, const QString &key, std::optional<std::string_view> indexed,
                   SharedStrings *strings = nullptr)
{
    if (entry) {
        const auto found = entry->constFind(key);
        if (found != entry->constEnd())
            return *found;
    }
    if (!indexed)
        return {};
    return strings ? strings->get(*indexed) : fromUtf8(*indexed);
}

// An item's "video" object and "signature", when it has a video object.
struct Item {
    object video;
    std::optional<element> signature;
};

std::optional<Item> usableItem(element item)
{
    object fields;
    if (item.get_object().get(fields) != simdjson::SUCCESS)
        return std::nullopt;
    std::optional<object> video;
    std::optional<element> signature;
    for (const auto field : fields) {
        if (field.key == "video") {
            object value;
            video = field.value.get_object().get(value) == simdjson::SUCCESS ? std::optional<object>(value)
                                                                              : std::nullopt;
        } else if (field.key == "signature") {
            signature = field.value;
        }
    }
    if (!video)
        return std::nullopt;
    return Item{*video, signature};
}

const MetadataOverride *overrideOf(const MetadataOverrides &overrides, const QString &id)
{
    if (overrides.isEmpty())
        return nullptr;
    const auto found = overrides.constFind(id);
    return found != overrides.constEnd() ? &*found : nullptr;
}

// Only the title has fallbacks: the file name, then "Untitled".
QString titleOf(const Video &read, const MetadataOverride *entry)
{
    if (entry) {
        const auto found = entry->constFind(overrideKeys::title);
        if (found != entry->constEnd())
            return *found;
    }
    if (read.title)
        return fromUtf8(*read.title);
    if (read.filename)
        return fromUtf8(*read.filename);
    return QStringLiteral("Untitled");
}

IndexedMovie movieOf(QString id, const Item &item, const Video &read, const MetadataOverride *entry,
                     SharedStrings &strings)
{
    IndexedMovie movie;
    movie.id = std::move(id);
    movie.title = titleOf(read, entry);
    if (entry && entry->contains(overrideKeys::year)) {
        movie.year = entry->value(overrideKeys::year);
    } else if (read.year) {
        if (const std::optional<std::string_view> text = stringValue(*read.year))
            movie.year = strings.get(*text);
        else
            movie.year = yearText(*read.year).value_or(QString());
    }
    if (read.sourceFolder)
        movie.folder = strings.get(*read.sourceFolder);
    if (read.sourcePath)
        movie.sourcePath = fromUtf8(*read.sourcePath);
    if (read.filename)
        movie.filename = fromUtf8(*read.filename);
    movie.genre = overridden(entry, overrideKeys::genre, read.genre, &strings);
    movie.director = overridden(entry, overrideKeys::director, read.director, &strings);
    movie.cast = overridden(entry, overrideKeys::cast, read.cast);
    movie.description = overridden(entry, overrideKeys::description, read.description);
    movie.duration = read.duration;
    if (item.signature)
        movie.fileSize = signatureSize(*item.signature);
    if (read.audioTracks)
        movie.audioTracks = audioTrackNames(*read.audioTracks, strings);
    return movie;
}

void report(QString *problem, const QString &text)
{
    if (problem)
        *problem = text;
}

} // namespace

struct LibraryIndexDocument::Private {
    simdjson::dom::parser parser;
    std::optional<double> updated;
    std::vector<simdjson::dom::key_value_pair> items;
};

LibraryIndexDocument::LibraryIndexDocument(std::unique_ptr<Private> data)
    : d(std::move(data))
{
}

LibraryIndexDocument::~LibraryIndexDocument() = default;

std::unique_ptr<LibraryIndexDocument> LibraryIndexDocument::parse(QByteArray bytes, QString *problem)
{
    // The parser reads a little past the content; copy only when there is no room for that.
    if (bytes.capacity() - bytes.size() < libraryIndexPadding) {
        QByteArray padded;
        padded.reserve(bytes.size() + libraryIndexPadding);
        padded.append(bytes);
        bytes = std::move(padded);
    }
    auto data = std::make_unique<Private>();
    element root;
    const simdjson::error_code error =
        data->parser
            .parse(reinterpret_cast<const uint8_t *>(bytes.constData()), static_cast<size_t>(bytes.size()), false)
            .get(root);
    if (error != simdjson::SUCCESS) {
        report(problem, QString::fromUtf8(simdjson::error_message(error)));
        return nullptr;
    }
    // The parsed document no longer needs the text.
    bytes = QByteArray();

    object top;
    if (root.get_object().get(top) != simdjson::SUCCESS) {
        report(problem, QStringLiteral("The library index is not a JSON object."));
        return nullptr;
    }
    std::optional<object> items;
    for (const auto field : top) {
        if (field.key == "items") {
            object value;
            items = field.value.get_object().get(value) == simdjson::SUCCESS ? std::optional<object>(value)
                                                                              : std::nullopt;
        } else if (field.key == "updated") {
            data->updated = isNumber(field.value) ? std::optional<double>(numberValue(field.value)) : std::nullopt;
        }
    }
    if (!items) {
        report(problem, QStringLiteral("The library index has no items."));
        return nullptr;
    }
    data->items.reserve(items->size());
    for (const auto item : *items)
        data->items.push_back(item);
    return std::unique_ptr<LibraryIndexDocument>(new LibraryIndexDocument(std::move(data)));
}

std::optional<double> LibraryIndexDocument::updated() const
{
    return d->updated;
}

qsizetype LibraryIndexDocument::itemCount() const
{
    return static_cast<qsizetype>(d->items.size());
}

struct LibraryIndexDocument::Reader::Cache {
    SharedStrings strings;
};

LibraryIndexDocument::Reader::Reader(const LibraryIndexDocument &document, const MetadataOverrides &overrides)
    : m_document(document)
    , m_overrides(overrides)
    , m_cache(std::make_unique<Cache>())
{
}

LibraryIndexDocument::Reader::~Reader() = default;

std::optional<IndexedMovie> LibraryIndexDocument::Reader::movie(qsizetype position)
{
    if (position < 0 || position >= m_document.itemCount())
        return std::nullopt;
    const simdjson::dom::key_value_pair &member = m_document.d->items[static_cast<size_t>(position)];
    const std::optional<Item> item = usableItem(member.value);
    if (!item)
        return std::nullopt;
    QString id = fromUtf8(member.key);
    const MetadataOverride *entry = overrideOf(m_overrides, id);
    return movieOf(std::move(id), *item, readVideo(item->video), entry, m_cache->strings);
}

std::optional<QString> LibraryIndexDocument::Reader::title(qsizetype position)
{
    if (position < 0 || position >= m_document.itemCount())
        return std::nullopt;
    const simdjson::dom::key_value_pair &member = m_document.d->items[static_cast<size_t>(position)];
    const std::optional<Item> item = usableItem(member.value);
    if (!item)
        return std::nullopt;
    const MetadataOverride *entry = m_overrides.isEmpty() ? nullptr : overrideOf(m_overrides, fromUtf8(member.key));
    return titleOf(readVideo(item->video), entry);
}

std::optional<LibraryIndex> parseLibraryIndex(QByteArray bytes, const MetadataOverrides &overrides, QString *problem)
{
    const std::unique_ptr<LibraryIndexDocument> document = LibraryIndexDocument::parse(std::move(bytes), problem);
    if (!document)
        return std::nullopt;
    LibraryIndex index{document->updated(), {}};
    index.movies.reserve(document->itemCount());
    LibraryIndexDocument::Reader reader(*document, overrides);
    for (qsizetype position = 0; position < document->itemCount(); ++position) {
        if (std::optional<IndexedMovie> movie = reader.movie(position))
            index.movies.append(std::move(*movie));
    }
    return index;
}

} // namespace ondrel::formats
