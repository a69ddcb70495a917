#include "LibraryIndex.h"

#include "platform/MemoryPages.h"

#include <QHashFunctions>

#include <simdjson.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <string>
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
// share the string. The map keeps its own copy of each text: items are parsed one at a time, so
// the parser's strings do not last.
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
            m_strings.emplace(std::string(text), converted);
        return converted;
    }

private:
    struct Hash {
        using is_transparent = void;
        size_t operator()(std::string_view text) const { return std::hash<std::string_view>()(text); }
    };
    static constexpr size_t maximumEntries = 4096;
    std::unordered_map<std::string, QString, Hash, std::equal_to<>> m_strings;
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

// The overrides with a bit for the hash of each id: most movies have none, and looking an id up
// compares it with ids met on the way, each a read far away in memory. Ids whose bit is clear
// are not looked up.
class OverrideLookup {
public:
    explicit OverrideLookup(const MetadataOverrides &overrides)
        : m_overrides(overrides)
    {
        // Beyond that many, setting the bits costs more than it saves.
        constexpr qsizetype filtered = 4096;
        if (overrides.isEmpty() || overrides.size() > filtered)
            return;
        m_bits.assign(bitCount / 64, 0);
        for (auto id = overrides.keyBegin(); id != overrides.keyEnd(); ++id) {
            const size_t bit = qHash(*id) % bitCount;
            m_bits[bit / 64] |= quint64(1) << (bit % 64);
        }
    }

    const MetadataOverride *find(const QString &id) const
    {
        if (m_overrides.isEmpty())
            return nullptr;
        if (!m_bits.empty()) {
            const size_t bit = qHash(id) % bitCount;
            if (!(m_bits[bit / 64] & (quint64(1) << (bit % 64))))
                return nullptr;
        }
        const auto found = m_overrides.constFind(id);
        return found != m_overrides.constEnd() ? &*found : nullptr;
    }

private:
    static constexpr size_t bitCount = size_t(1) << 16;
    const MetadataOverrides &m_overrides;
    std::vector<quint64> m_bits;
};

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

// Where an item's text lies in the file, and its id (the member name): where it stands in the
// file when it is written plainly, as ids are, else unescaped.
struct ItemText {
    QString escapedId;
    qsizetype idOffset = 0;
    qsizetype idLength = 0;
    qsizetype offset = 0;
    qsizetype length = 0;
};

// What the walk over the top level finds.
struct Layout {
    bool topLevelIsObject = false;
    std::optional<double> updated;
    std::optional<qsizetype> updatedOffset;      // where the text of that number starts
    std::optional<std::vector<ItemText>> items; // none: no "items" object
};

// The bytes with room after them for the parser, in an array of their own: the pages of items
// read are given back, which must not touch anyone else's bytes.
QByteArray ownPaddedText(QByteArray bytes)
{
    bytes.detach(); // copies an array that is shared or borrowed
    if (bytes.capacity() - bytes.size() >= libraryIndexPadding)
        return bytes;
    QByteArray padded;
    padded.reserve(bytes.size() + libraryIndexPadding);
    padded.append(bytes);
    return padded;
}

// Steps over the JSON text without building anything: it finds where each member and value
// lies, and checks the grammar between them (whitespace, colons, commas, braces). What lies inside
// a value is checked by parsing that value's text on its own, so that every byte is checked by
// one or the other, and no index of the whole file's structure is ever held.
class TextWalk {
public:
    TextWalk(const char *begin, const char *end)
        : m_begin(begin)
        , m_at(begin)
        , m_end(end)
    {
    }

    qsizetype offset() const { return m_at - m_begin; }
    const char *begin() const { return m_begin; }
    const char *at() const { return m_at; }
    bool atEnd() const { return m_at == m_end; }
    char peek() const { return m_at < m_end ? *m_at : '\0'; }

    void skipWhitespace()
    {
        while (m_at < m_end && (*m_at == ' ' || *m_at == '\n' || *m_at == '\r' || *m_at == '\t'))
            ++m_at;
    }

    // Takes the character when it is next (after whitespace).
    bool take(char expected)
    {
        skipWhitespace();
        if (peek() != expected)
            return false;
        ++m_at;
        return true;
    }

    // A string's text, quotes included; none when the walk is not at one or it is not closed.
    std::optional<std::string_view> string()
    {
        if (peek() != '"')
            return std::nullopt;
        const char *start = m_at++;
        if (!skipStringRest())
            return std::nullopt;
        return std::string_view(start, size_t(m_at - start));
    }

    // A value's text: a string, an object or array up to its closing bracket, or anything else
    // up to the next whitespace, comma or closing bracket. None when a string or bracket is not
    // closed. Whether the text is JSON is for its own parse to tell.
    std::optional<std::string_view> value()
    {
        skipWhitespace();
        const char *start = m_at;
        const char first = peek();
        if (first == '"')
            return string();
        if (first == '{' || first == '[') {
            qsizetype depth = 0;
            while (true) {
                // Between strings lie mostly indentation and numbers.
                skipToAnyOf<'"', '{', '}', '[', ']'>();
                if (m_at == m_end)
                    return std::nullopt;
                const char c = *m_at++;
                if (c == '"') {
                    if (!skipStringRest())
                        return std::nullopt;
                } else if (c == '{' || c == '[') {
                    ++depth;
                } else if ((c == '}' || c == ']') && --depth == 0) {
                    return std::string_view(start, size_t(m_at - start));
                }
            }
        }
        while (m_at < m_end && !isDelimiter(*m_at))
            ++m_at;
        if (m_at == start)
            return std::nullopt;
        return std::string_view(start, size_t(m_at - start));
    }

private:
    static bool isDelimiter(char c)
    {
        return c == ' ' || c == '\n' || c == '\r' || c == '\t' || c == ',' || c == '}' || c == ']';
    }

    // Moves to the next of the wanted bytes, or to the end. Most of the file is the text of
    // strings and indentation: sixteen bytes are looked at a time (the padding after the file's
    // end makes that safe to read; what lies past the end is not taken).
    template <char... wanted>
    void skipToAnyOf()
    {
#if defined(__SSE2__)
        for (; m_at < m_end; m_at += 16) {
            const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i *>(m_at));
            __m128i found = _mm_setzero_si128();
            ((found = _mm_or_si128(found, _mm_cmpeq_epi8(bytes, _mm_set1_epi8(wanted)))), ...);
            if (const unsigned mask = unsigned(_mm_movemask_epi8(found)); mask != 0) {
                m_at += std::countr_zero(mask);
                break;
            }
        }
        m_at = std::min(m_at, m_end);
#else
        while (m_at < m_end && ((*m_at != wanted) && ...))
            ++m_at;
#endif
    }

    // Past the closing quote of a string whose opening one was taken.
    bool skipStringRest()
    {
        while (true) {
            skipToAnyOf<'"', '\\'>();
            if (m_at == m_end)
                return false;
            if (*m_at++ == '"')
                return true;
            // An escape: the next byte is part of it.
            if (m_at == m_end)
                return false;
            ++m_at;
        }
    }

    const char *m_begin;
    const char *m_at;
    const char *m_end;
};

// Parses a value's text on its own (the bytes after it are readable: the file's padding lies
// beyond its end).
simdjson::error_code parseText(simdjson::dom::parser &parser, std::string_view text, element &parsed)
{
    return parser.parse(text.data(), text.size(), false).get(parsed);
}

// A member name, unescaped and checked. Plain ones (printable ASCII without escapes, as ids are)
// are taken as they stand; any other is parsed.
simdjson::error_code memberName(simdjson::dom::parser &parser, std::string_view quoted, std::string_view &name)
{
    const std::string_view inner = quoted.substr(1, quoted.size() - 2);
    if (std::all_of(inner.begin(), inner.end(), [](char c) { return c >= 0x20 && c < 0x7f && c != '\\'; })) {
        name = inner;
        return simdjson::SUCCESS;
    }
    element parsed;
    if (const simdjson::error_code error = parseText(parser, quoted, parsed))
        return error;
    return parsed.get_string().get(name);
}

// Only an object with a "video" member gives a movie. An item of another kind, or a short one
// whose text holds neither that word nor an escape (which could spell it), gives none and is not
// kept: a file of many tiny items must not cost a place for each. A long item costs its place
// little next to its own text, and real ones are long, so they are not searched.
bool mayBeMovie(std::string_view text)
{
    constexpr size_t searchedLength = 256;
    return text.front() == '{'
           && (text.size() >= searchedLength || text.find("video") != std::string_view::npos
               || text.find('\\') != std::string_view::npos);
}

// Parses the text of items kept for reading that will never be read: those of an "items"
// member that a later one replaces.
simdjson::error_code checkItemTexts(const QByteArray &text, const std::vector<ItemText> &items,
                                    simdjson::dom::parser &parser)
{
    for (const ItemText &item : items) {
        element parsed;
        if (const simdjson::error_code error =
                parseText(parser, std::string_view(text.constData() + item.offset, size_t(item.length)), parsed))
            return error;
    }
    return simdjson::SUCCESS;
}

// The members of the "items" object, the walk at its opening brace: of each item that may be a
// movie, its id and where its text lies; every other item is parsed here, so that a broken one
// still makes the file unreadable.
simdjson::error_code readItems(TextWalk &walk, simdjson::dom::parser &parser, std::vector<ItemText> &found)
{
    walk.take('{');
    if (walk.take('}'))
        return simdjson::SUCCESS;
    do {
        walk.skipWhitespace();
        const std::optional<std::string_view> quoted = walk.string();
        if (!quoted)
            return simdjson::TAPE_ERROR;
        std::string_view id;
        if (const simdjson::error_code error = memberName(parser, *quoted, id))
            return error;
        if (!walk.take(':'))
            return simdjson::TAPE_ERROR;
        const qsizetype offset = [&] { walk.skipWhitespace(); return walk.offset(); }();
        const std::optional<std::string_view> item = walk.value();
        if (!item)
            return simdjson::TAPE_ERROR;
        if (mayBeMovie(*item)) {
            const bool plain = id.data() == quoted->data() + 1;
            found.push_back({plain ? QString() : fromUtf8(id), plain ? qsizetype(id.data() - walk.begin()) : 0,
                             qsizetype(id.size()), offset, qsizetype(item->size())});
        } else {
            element parsed;
            if (const simdjson::error_code error = parseText(parser, *item, parsed))
                return error;
        }
    } while (walk.take(','));
    return walk.take('}') ? simdjson::SUCCESS : simdjson::TAPE_ERROR;
}

// Walks the top level and the "items" object without building a tree of the file, which would
// take more memory than the file itself: of each item only its id and where its text lies are
// kept, and its text is checked when it is read. Every other byte is checked here, so that a
// file that is not JSON anywhere outside the items kept is refused.
simdjson::error_code readLayout(const QByteArray &text, Layout &layout)
{
    TextWalk walk(text.constData(), text.constData() + text.size());
    simdjson::dom::parser parser;
    walk.skipWhitespace();
    if (walk.peek() != '{') {
        // Whether it is JSON at all decides what is said of it.
        element parsed;
        const simdjson::error_code error = parser.parse(text.constData(), size_t(text.size()), false).get(parsed);
        return error ? error : simdjson::INCORRECT_TYPE;
    }
    layout.topLevelIsObject = true;
    walk.take('{');
    if (!walk.take('}')) {
        do {
            walk.skipWhitespace();
            const std::optional<std::string_view> quoted = walk.string();
            if (!quoted)
                return simdjson::TAPE_ERROR;
            std::string_view key;
            if (const simdjson::error_code error = memberName(parser, *quoted, key))
                return error;
            // The name's text lives in the parser, which the members' values reuse.
            const bool isItems = key == "items";
            const bool isUpdated = key == "updated";
            if (!walk.take(':'))
                return simdjson::TAPE_ERROR;
            walk.skipWhitespace();
            if (isItems && layout.items) {
                if (const simdjson::error_code error = checkItemTexts(text, *layout.items, parser))
                    return error;
            }
            if (isItems && walk.peek() == '{') {
                std::vector<ItemText> found;
                if (const simdjson::error_code error = readItems(walk, parser, found))
                    return error;
                layout.items = std::move(found);
                continue;
            }
            const qsizetype offset = walk.offset();
            const std::optional<std::string_view> raw = walk.value();
            if (!raw)
                return simdjson::TAPE_ERROR;
            element parsed;
            if (const simdjson::error_code error = parseText(parser, *raw, parsed))
                return error;
            if (isItems) {
                layout.items.reset();
            } else if (isUpdated) {
                layout.updated = isNumber(parsed) ? std::optional<double>(numberValue(parsed)) : std::nullopt;
                layout.updatedOffset = layout.updated ? std::optional<qsizetype>(offset) : std::nullopt;
            }
        } while (walk.take(','));
        if (!walk.take('}'))
            return simdjson::TAPE_ERROR;
    }
    walk.skipWhitespace();
    return walk.atEnd() ? simdjson::SUCCESS : simdjson::TRAILING_CONTENT;
}

} // namespace

struct LibraryIndexDocument::Private {
    QByteArray text; // the file, with room after it for the parser; this document's alone
    char *begin = nullptr;
    std::optional<double> updated;
    std::optional<qsizetype> updatedOffset;
    std::vector<ItemText> items;
};

LibraryIndexDocument::LibraryIndexDocument(std::unique_ptr<Private> data)
    : d(std::move(data))
{
}

LibraryIndexDocument::~LibraryIndexDocument() = default;

std::unique_ptr<LibraryIndexDocument> LibraryIndexDocument::parse(QByteArray bytes, QString *problem)
{
    auto data = std::make_unique<Private>();
    data->text = ownPaddedText(std::move(bytes));
    data->begin = data->text.data();
    Layout layout;
    const simdjson::error_code error = readLayout(data->text, layout);
    if (error == simdjson::INCORRECT_TYPE && !layout.topLevelIsObject) {
        report(problem, QStringLiteral("The library index is not a JSON object."));
        return nullptr;
    }
    if (error != simdjson::SUCCESS) {
        report(problem, QString::fromUtf8(simdjson::error_message(error)));
        return nullptr;
    }
    if (!layout.items) {
        report(problem, QStringLiteral("The library index has no items."));
        return nullptr;
    }
    data->updated = layout.updated;
    data->updatedOffset = layout.updatedOffset;
    data->items = std::move(*layout.items);
    return std::unique_ptr<LibraryIndexDocument>(new LibraryIndexDocument(std::move(data)));
}

std::optional<double> LibraryIndexDocument::updated() const
{
    return d->updated;
}

LibraryIndexFingerprint LibraryIndexDocument::fingerprint(quint64 overridesHash) const
{
    return fingerprintOf(QByteArrayView(d->text), d->updatedOffset, overridesHash);
}

qsizetype LibraryIndexDocument::itemCount() const
{
    return static_cast<qsizetype>(d->items.size());
}

QString LibraryIndexDocument::itemId(qsizetype position) const
{
    const ItemText &item = d->items[static_cast<size_t>(position)];
    if (!item.escapedId.isNull())
        return item.escapedId;
    return fromUtf8(std::string_view(d->begin + item.idOffset, size_t(item.idLength)));
}

quint64 LibraryIndexDocument::itemTextHash(qsizetype position) const
{
    const ItemText &item = d->items[static_cast<size_t>(position)];
    return contentHash(QByteArrayView(d->begin + item.offset, item.length));
}

void LibraryIndexDocument::releaseItems(qsizetype first, qsizetype end)
{
    first = std::max<qsizetype>(first, 0);
    end = std::min(end, itemCount());
    if (first >= end)
        return;
    const ItemText &firstItem = d->items[static_cast<size_t>(first)];
    const ItemText &lastItem = d->items[static_cast<size_t>(end - 1)];
    platform::releasePages(d->begin + firstItem.offset, d->begin + lastItem.offset + lastItem.length);
}

struct LibraryIndexDocument::Reader::Cache {
    explicit Cache(const MetadataOverrides &all)
        : overrides(all)
    {
    }
    OverrideLookup overrides;
    simdjson::dom::parser parser;
    SharedStrings strings;
    std::optional<QString> problem;

    // The item at the position with its fields, or none when it is skipped, out of range or not
    // JSON (the first such problem is kept). The fields last until the next item is read.
    std::optional<Item> read(const Private &data, qsizetype position)
    {
        if (position < 0 || position >= qsizetype(data.items.size()))
            return std::nullopt;
        const ItemText &text = data.items[static_cast<size_t>(position)];
        element root;
        const simdjson::error_code error =
            parser.parse(data.begin + text.offset, static_cast<size_t>(text.length), false).get(root);
        if (error != simdjson::SUCCESS) {
            if (!problem)
                problem = QString::fromUtf8(simdjson::error_message(error));
            return std::nullopt;
        }
        return usableItem(root);
    }
};

LibraryIndexDocument::Reader::Reader(const LibraryIndexDocument &document, const MetadataOverrides &overrides)
    : m_document(document)
    , m_cache(std::make_unique<Cache>(overrides))
{
}

LibraryIndexDocument::Reader::~Reader() = default;

std::optional<IndexedMovie> LibraryIndexDocument::Reader::movie(qsizetype position)
{
    const std::optional<Item> item = m_cache->read(*m_document.d, position);
    if (!item)
        return std::nullopt;
    const QString id = m_document.itemId(position);
    return movieOf(id, *item, readVideo(item->video), m_cache->overrides.find(id), m_cache->strings);
}

std::optional<QString> LibraryIndexDocument::Reader::title(qsizetype position)
{
    const std::optional<Item> item = m_cache->read(*m_document.d, position);
    if (!item)
        return std::nullopt;
    const QString id = m_document.itemId(position);
    return titleOf(readVideo(item->video), m_cache->overrides.find(id));
}

const std::optional<QString> &LibraryIndexDocument::Reader::problem() const
{
    return m_cache->problem;
}

std::optional<LibraryIndex> parseLibraryIndex(QByteArray bytes, const MetadataOverrides &overrides, QString *problem)
{
    const std::unique_ptr<LibraryIndexDocument> document = LibraryIndexDocument::parse(std::move(bytes), problem);
    if (!document)
        return std::nullopt;
    LibraryIndex index{document->updated(), {}};
    LibraryIndexDocument::Reader reader(*document, overrides);
    for (qsizetype position = 0; position < document->itemCount(); ++position) {
        if (std::optional<IndexedMovie> movie = reader.movie(position))
            index.movies.append(std::move(*movie));
    }
    if (reader.problem()) {
        report(problem, *reader.problem());
        return std::nullopt;
    }
    return index;
}

} // namespace ondrel::formats
