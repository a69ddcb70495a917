/*
 * Checks the reader of the library index, a JSON file of scanned items, and how metadata overrides
 * are laid over it. parseLibraryIndex turns a whole file into movies at once, while
 * LibraryIndexDocument keeps the parsed bytes and hands out single items through a Reader, so that
 * items can be released early. A document also gives a fingerprint, against which sameMovies or a
 * piecewise SameMoviesCheck tells whether a later file holds the same movies. Most tests paste
 * small JSON texts into helpers and compare whole movies; one damages a file at every place and
 * holds the answer against two other JSON parsers.
 */
#include "formats/LibraryIndex.h"
#include "support/TestEnvironment.h"

#include <QJsonDocument>

#include <simdjson.h>

using namespace ondrel::formats;

namespace ondrel::formats {
// QCOMPARE finds this by the argument's namespace, so it has to stand in ondrel::formats and not
// in the unnamed namespace below. Qt Test frees the returned text with delete[], which is why it
// comes from qstrdup.
char *toString(const IndexedMovie &movie)
{
    // The first arg() call fills the nine lowest markers and the second the remaining %10 to %13,
    // so the order of the arguments must follow the numbers. An absent duration or size prints as
    // "none" to tell it from 0.
    const QString text =
        QStringLiteral("{id %1, title \"%2\", year \"%3\", folder \"%4\", sourcePath \"%5\", filename \"%6\", genre \"%7\", "
                       "director \"%8\", cast \"%9\", description \"%10\", duration %11, fileSize %12, audioTracks [%13]}")
            .arg(movie.id, movie.title, movie.year, movie.folder, movie.sourcePath, movie.filename, movie.genre,
                 movie.director, movie.cast)
            .arg(movie.description, movie.duration ? QString::number(*movie.duration) : QStringLiteral("none"),
                 movie.fileSize ? QString::number(*movie.fileSize) : QStringLiteral("none"),
                 movie.audioTracks.join(QStringLiteral(", ")));
    return qstrdup(text.toUtf8().constData());
}
} // namespace ondrel::formats

// Makes the type known to Qt's meta-type system, which addColumn and QFETCH need. The macro must
// stand outside any namespace.
Q_DECLARE_METATYPE(ondrel::formats::IndexedMovie)

namespace {

// The text becomes the value of "m1" as it stands, so it may be any JSON value, or none, but has
// to balance its own braces.
QByteArray oneItem(const QByteArray &item)
{
    return QByteArray(R"({"version": 1, "items": {"m1": )") + item + "}}";
}

// Whether the whole text is JSON, by a strict parser, whose top level is an object with an
// "items" object (of several, the last counts).
bool isJsonWithItems(const QByteArray &bytes)
{
    // simdjson may read some bytes past the end of its input; padded_string makes a copy with room
    // for that.
    const simdjson::padded_string padded(bytes.constData(), size_t(bytes.size()));
    // Owns the parsed document that top points into, so it must outlive top.
    simdjson::dom::parser parser;
    simdjson::dom::object top;
    // An error of either step, the parse or the conversion to an object, comes out of this one
    // check.
    if (parser.parse(padded).get_object().get(top) != simdjson::SUCCESS)
        return false;
    bool hasItems = false;
    // Repeated names are all visited, so the flag ends up with the state of the last "items": an
    // object followed by null gives false.
    for (const auto field : top) {
        if (field.key == "items")
            hasItems = field.value.is_object();
    }
    return hasItems;
}

// Empty text stands for "no overrides". For any other text value() throws when it cannot be
// parsed, so a mistyped row fails and does not quietly run without overrides.
MetadataOverrides overridesFrom(const QByteArray &json)
{
    return json.isEmpty() ? MetadataOverrides() : parseMetadataOverrides(json).value();
}

// The movie an item with only a file name gives, to be adjusted by each row.
IndexedMovie bare(const QString &title = QStringLiteral("Untitled"))
{
    // The id matches the one oneItem() writes, and "Untitled" is the title the reader gives an
    // item with neither title nor file name.
    IndexedMovie movie;
    movie.id = QStringLiteral("m1");
    movie.title = title;
    return movie;
}

// Takes the movie by value, so a shared starting point such as "scanned" stays unchanged for the
// rows that follow.
IndexedMovie with(IndexedMovie movie, const std::function<void(IndexedMovie &)> &change)
{
    change(movie);
    return movie;
}

} // namespace

class TestLibraryIndex : public QObject {
    Q_OBJECT

private slots:
    // Whether a later file gives the movies of a fingerprinted one: the same bytes but for the
    // text of the top-level "updated" number, and the same overrides.
    void sameMoviesOnlyWhenOnlyTheScanTimeDiffers_data()
    {
        QTest::addColumn<QByteArray>("first");
        QTest::addColumn<QByteArray>("second");
        // The first file is fingerprinted with 7 for its overrides, so 7 here means unchanged.
        QTest::addColumn<quint64>("secondOverrides");
        QTest::addColumn<bool>("same");
        QTest::addColumn<double>("updated"); // -1: none
        // The scan time stands between other members, so bytes on both sides of it have to be
        // compared.
        const QByteArray index = R"({"items": {"m1": {"video": {"title": "Heat"}}}, "updated": 1700000000.25, "version": 1})";
        const QByteArray without = R"({"items": {"m1": {"video": {"title": "Heat"}}}, "version": 1})";
        QTest::newRow("the same bytes") << index << index << quint64(7) << true << 1700000000.25;
        // replace() works in place; the copy keeps index whole for the later rows. The new number
        // is one character shorter, so the file size may differ as well.
        QTest::newRow("a new scan time") << index << QByteArray(index).replace("1700000000.25", "1700000123.5")
                                         << quint64(7) << true << 1700000123.5;
        // The number may be written in any JSON form: 2e3 is read as 2000.
        QTest::newRow("a shorter scan time") << index << QByteArray(index).replace("1700000000.25", "2e3")
                                             << quint64(7) << true << 2000.0;
        // A leading zero is not allowed in JSON. The file could not be loaded, so it must not pass
        // for the same library.
        QTest::newRow("a scan time that is no JSON number")
            << index << QByteArray(index).replace("1700000000.25", "0170") << quint64(7) << false << -1.0;
        QTest::newRow("a scan time made a string")
            << index << QByteArray(index).replace("1700000000.25", "\"1700000000.25\"") << quint64(7) << false << -1.0;
        // "Hear" is as long as "Heat", so the size of the file cannot give the change away.
        QTest::newRow("a byte of an item") << index << QByteArray(index).replace("Heat", "Hear") << quint64(7) << false
                                           << -1.0;
        QTest::newRow("a byte after the scan time")
            << index << QByteArray(index).replace("\"version\": 1", "\"version\": 2") << quint64(7) << false << -1.0;
        QTest::newRow("a byte added at the end") << index << index + " " << quint64(7) << false << -1.0;
        QTest::newRow("other overrides") << index << index << quint64(8) << false << -1.0;
        // Without a scan time nothing may differ, and the answer is "same" with no time to report.
        QTest::newRow("no scan time, the same bytes") << without << without << quint64(7) << true << -1.0;
        QTest::newRow("no scan time, a byte changed")
            << without << QByteArray(without).replace("Heat", "Hear") << quint64(7) << false << -1.0;
        // The number itself may differ, but the member's name and punctuation are new bytes
        // outside it.
        QTest::newRow("a scan time added") << without << index << quint64(7) << false << -1.0;
    }

    void sameMoviesOnlyWhenOnlyTheScanTimeDiffers()
    {
        QFETCH(QByteArray, first);
        QFETCH(QByteArray, second);
        QFETCH(quint64, secondOverrides);
        QFETCH(bool, same);
        QFETCH(double, updated);
        const std::unique_ptr<ondrel::formats::LibraryIndexDocument> document =
            ondrel::formats::LibraryIndexDocument::parse(first);
        QVERIFY(document);
        // The 7 stands for the state of the overrides and is compared with secondOverrides.
        const ondrel::formats::LibraryIndexFingerprint fingerprint = document->fingerprint(7);
        const std::optional<ondrel::formats::SameMovies> found =
            ondrel::formats::sameMovies(fingerprint, second, secondOverrides);
        QCOMPARE(bool(found), same);
        // Read a few bytes at a time, as a file is, the answer is the same.
        for (const qsizetype pieceSize : {1, 3, 7, 33}) {
            // Gets the full size at the start, before any piece has been added.
            ondrel::formats::SameMoviesCheck check(fingerprint, second.size(), secondOverrides);
            // Stops as soon as a difference is known; result() must then be empty although bytes
            // are left over. The last piece may be short: 10 bytes in pieces of 3 start at 0, 3, 6
            // and 9, and the last holds one byte. The longest scan time has 13 characters, so
            // pieces of 7 or fewer break inside it.
            for (qsizetype offset = 0; offset < second.size() && check.stillSame(); offset += pieceSize)
                check.add(QByteArrayView(second).sliced(offset, std::min(pieceSize, second.size() - offset)));
            const std::optional<ondrel::formats::SameMovies> pieced = check.result();
            QCOMPARE(bool(pieced), same);
            if (pieced) {
                // found holds a value here, since both answers have been compared with same.
                QCOMPARE(pieced->updated, found->updated);
                QCOMPARE(pieced->fingerprint, found->fingerprint);
            }
        }
        if (!found)
            return;
        // A negative number in the row stands for "no time"; no row has a negative scan time.
        QCOMPARE(found->updated, updated < 0 ? std::nullopt : std::optional<double>(updated));
        // The file compared becomes the one the next is compared with.
        const std::unique_ptr<ondrel::formats::LibraryIndexDocument> secondDocument =
            ondrel::formats::LibraryIndexDocument::parse(second);
        QVERIFY(secondDocument);
        // Passing 7 again is right because the row with other overrides has already returned. A
        // chain of files can thus be compared without parsing any but the first.
        QCOMPARE(found->fingerprint, secondDocument->fingerprint(7));
    }

    void mapsAnItem_data()
    {
        QTest::addColumn<QByteArray>("item");
        QTest::addColumn<QByteArray>("overrides");
        QTest::addColumn<IndexedMovie>("expected");

        // The delimiter json is needed because the labels contain a closing bracket followed by a
        // quote, which would end a plain raw string.
        const QByteArray full = R"json({"signature": {"size": 734003200, "mtimeNs": 1700000000000000000},
            "video": {"title": "Heat", "year": "1995", "filename": "Heat (1995).mkv", "sourceFolder": "/films",
                      "sourcePath": "/films/Heat (1995).mkv", "genre": "Crime", "director": "Michael Mann",
                      "cast": "Al Pacino, Robert De Niro", "description": "A heist.", "duration": 10200.5,
                      "audioTracks": [{"index": 0, "label": "English (AAC 5.1)", "codecLabel": "AAC 5.1"},
                                      {"index": 1, "codecLabel": "AC3 Stereo"}]}})json";
        IndexedMovie heat = bare(QStringLiteral("Heat"));
        heat.year = QStringLiteral("1995");
        heat.filename = QStringLiteral("Heat (1995).mkv");
        heat.folder = QStringLiteral("/films");
        heat.sourcePath = QStringLiteral("/films/Heat (1995).mkv");
        heat.genre = QStringLiteral("Crime");
        heat.director = QStringLiteral("Michael Mann");
        heat.cast = QStringLiteral("Al Pacino, Robert De Niro");
        heat.description = QStringLiteral("A heist.");
        heat.duration = 10200.5;
        // Comes from signature.size, outside the video object that holds the other members.
        heat.fileSize = 734003200;
        // The second track has no label, so its codecLabel is used.
        heat.audioTracks = {QStringLiteral("English (AAC 5.1)"), QStringLiteral("AC3 Stereo")};
        QTest::newRow("every member") << full << QByteArray() << heat;

        // The file name becomes the title as it is, with its extension.
        const IndexedMovie fileOnly = with(bare(QStringLiteral("a.mkv")), [](auto &m) { m.filename = QStringLiteral("a.mkv"); });
        QTest::newRow("only a file name") << QByteArray(R"({"video": {"filename": "a.mkv"}})") << QByteArray() << fileOnly;
        QTest::newRow("no title, no file name") << QByteArray(R"({"video": {}})") << QByteArray() << bare();
        // A title that is no string counts as absent, so the file name steps in.
        QTest::newRow("title of the wrong type")
            << QByteArray(R"({"video": {"title": 5, "filename": "a.mkv"}})") << QByteArray() << fileOnly;
        // An empty string is still a string: it is kept, and the file name does not replace it.
        QTest::newRow("empty title is a title")
            << QByteArray(R"({"video": {"title": "", "filename": "a.mkv"}})") << QByteArray()
            << with(fileOnly, [](auto &m) { m.title.clear(); });
        QTest::newRow("escaped text")
            << QByteArray("{\"video\": {\"title\": \"Caf\\u00e9 \\\"Noir\\\"\\n\", \"sourcePath\": \"C:\\\\films\"}}") << QByteArray()
            << with(bare(QStringLiteral("Café \"Noir\"\n")), [](auto &m) { m.sourcePath = QStringLiteral("C:\\films"); });
        // A wrong type empties only the member concerned and does not cost the item its place.
        QTest::newRow("text members of the wrong type")
            << QByteArray(R"({"video": {"genre": 1, "director": null, "cast": ["a"], "description": {}, "sourceFolder": true}})")
            << QByteArray() << bare();
        QTest::newRow("last of a repeated member counts")
            << QByteArray(R"({"video": {"title": "First", "title": "Second"}})") << QByteArray()
            << bare(QStringLiteral("Second"));

        const auto year = [](const char *text) { return with(bare(), [text](auto &m) { m.year = QString::fromUtf8(text); }); };
        const auto yearItem = [](const char *json) {
            return QByteArray(R"({"video": {"year": )") + json + "}}";
        };
        QTest::newRow("year as a number") << yearItem("1999") << QByteArray() << year("1999");
        QTest::newRow("year as a string") << yearItem(R"("1999")") << QByteArray() << year("1999");
        // A year given as text is passed on without being checked for digits.
        QTest::newRow("year as any string") << yearItem(R"("c. 1920")") << QByteArray() << year("c. 1920");
        // Judged by value and not by spelling: 1999.0 is whole and loses its point, while 1999.5
        // gives no year.
        QTest::newRow("year whole in floating point") << yearItem("1999.0") << QByteArray() << year("1999");
        QTest::newRow("year with a fraction") << yearItem("1999.5") << QByteArray() << year("");
        QTest::newRow("year negative") << yearItem("-44") << QByteArray() << year("-44");
        // Must not become "-0".
        QTest::newRow("year negative zero") << yearItem("-0.0") << QByteArray() << year("0");
        // Too large for an integer type, so it has to be printed from the floating-point value,
        // with all its digits and no exponent.
        QTest::newRow("year beyond 64 bits") << yearItem("1e20") << QByteArray() << year("100000000000000000000");
        QTest::newRow("year as a Boolean") << yearItem("true") << QByteArray() << year("");
        QTest::newRow("year as null") << yearItem("null") << QByteArray() << year("");
        QTest::newRow("year in an array") << yearItem("[1999]") << QByteArray() << year("");

        const auto size = [](std::optional<quint64> bytes) { return with(bare(), [bytes](auto &m) { m.fileSize = bytes; }); };
        const auto sizeItem = [](const char *json) {
            return QByteArray(R"({"video": {}, "signature": {"size": )") + json + "}}";
        };
        // 0 is a known size and stays apart from an absent one.
        QTest::newRow("size") << sizeItem("0") << QByteArray() << size(0);
        // 2^64 - 1, the largest value of quint64; reading it as a signed number would fail or turn
        // negative.
        QTest::newRow("size beyond signed 64 bits") << sizeItem("18446744073709551615") << QByteArray()
                                                    << size(std::numeric_limits<quint64>::max());
        // The fraction is cut off, not rounded: 12.7 gives 12.
        QTest::newRow("size with a fraction") << sizeItem("12.7") << QByteArray() << size(12);
        // A size too large for the type is held at its maximum and does not wrap around.
        QTest::newRow("size huge") << sizeItem("1e30") << QByteArray() << size(std::numeric_limits<quint64>::max());
        QTest::newRow("size negative") << sizeItem("-5") << QByteArray() << size(std::nullopt);
        // Cutting off the fraction would make this 0, a valid size, so the sign has to be looked
        // at first.
        QTest::newRow("size negative fraction") << sizeItem("-0.5") << QByteArray() << size(std::nullopt);
        QTest::newRow("size as a string") << sizeItem(R"("5")") << QByteArray() << size(std::nullopt);
        // The item itself stays; what is lost is the size.
        QTest::newRow("signature not an object")
            << QByteArray(R"({"video": {}, "signature": 5})") << QByteArray() << size(std::nullopt);

        const auto duration = [](std::optional<double> seconds) {
            return with(bare(), [seconds](auto &m) { m.duration = seconds; });
        };
        // A whole number in JSON is taken as a duration just like 10200.5 above.
        QTest::newRow("duration whole") << QByteArray(R"({"video": {"duration": 90}})") << QByteArray() << duration(90);
        QTest::newRow("duration as a string")
            << QByteArray(R"({"video": {"duration": "90"}})") << QByteArray() << duration(std::nullopt);

        const auto tracks = [](QStringList names) { return with(bare(), [names](auto &m) { m.audioTracks = names; }); };
        const auto tracksItem = [](const char *json) {
            return QByteArray(R"({"video": {"audioTracks": )") + json + "}}";
        };
        // Each track gives its label, else its codec label, else nothing, so three tracks can give
        // two names.
        QTest::newRow("tracks: label, codec label, neither")
            << tracksItem(R"([{"label": "English"}, {"codecLabel": "AAC"}, {"index": 2}])") << QByteArray()
            << tracks({QStringLiteral("English"), QStringLiteral("AAC")});
        QTest::newRow("tracks: label of the wrong type")
            << tracksItem(R"([{"label": 3, "codecLabel": "DTS"}])") << QByteArray() << tracks({QStringLiteral("DTS")});
        // An empty label is used as it is; the codec label steps in only when no label text is
        // there.
        QTest::newRow("tracks: empty label is a label")
            << tracksItem(R"([{"label": "", "codecLabel": "DTS"}])") << QByteArray() << tracks({QString()});
        // One element of the wrong kind empties the whole list, including the good track before
        // it.
        QTest::newRow("tracks: one that is not an object")
            << tracksItem(R"([{"label": "English"}, "French"])") << QByteArray() << tracks({});
        QTest::newRow("tracks: not an array") << tracksItem(R"({"label": "English"})") << QByteArray() << tracks({});

        const QByteArray indexed = R"({"video": {"title": "Scanned", "year": 2001, "filename": "f.mkv",
            "sourceFolder": "/films", "sourcePath": "/films/f.mkv", "genre": "Drama", "director": "D", "cast": "C",
            "description": "Text", "duration": 60, "audioTracks": [{"label": "English"}]}, "signature": {"size": 9}})";
        // What the item gives without overrides. The rows below start from it, so a field that an
        // override should leave alone is compared too.
        IndexedMovie scanned = bare(QStringLiteral("Scanned"));
        scanned.year = QStringLiteral("2001");
        scanned.filename = QStringLiteral("f.mkv");
        scanned.folder = QStringLiteral("/films");
        scanned.sourcePath = QStringLiteral("/films/f.mkv");
        scanned.genre = QStringLiteral("Drama");
        scanned.director = QStringLiteral("D");
        scanned.cast = QStringLiteral("C");
        scanned.description = QStringLiteral("Text");
        scanned.duration = 60;
        scanned.fileSize = 9;
        scanned.audioTracks = {QStringLiteral("English")};
        // The override also names a filename and a sourcePath. The expected movie keeps the
        // scanned ones: where the file lies cannot be overridden.
        QTest::newRow("override every field")
            << indexed
            << QByteArray(R"({"m1": {"title": "T", "year": "Y", "genre": "G", "director": "Di", "cast": "Ca",
                                     "description": "De", "filename": "x", "sourcePath": "/x"}})")
            << with(scanned, [](auto &m) {
                   m.title = QStringLiteral("T");
                   m.year = QStringLiteral("Y");
                   m.genre = QStringLiteral("G");
                   m.director = QStringLiteral("Di");
                   m.cast = QStringLiteral("Ca");
                   m.description = QStringLiteral("De");
               });
        // Presence decides, not content: an empty text in an override clears the scanned value.
        QTest::newRow("override with empty texts")
            << indexed << QByteArray(R"({"m1": {"title": "", "year": "", "cast": ""}})")
            << with(scanned, [](auto &m) {
                   m.title.clear();
                   m.year.clear();
                   m.cast.clear();
               });
        // 1990 is no string, so the year stays 2001, while the genre beside it is still applied.
        QTest::newRow("override member that is a number")
            << indexed << QByteArray(R"({"m1": {"year": 1990, "genre": "Noir"}})")
            << with(scanned, [](auto &m) { m.genre = QStringLiteral("Noir"); });
        QTest::newRow("override of another movie") << indexed << QByteArray(R"({"m2": {"title": "Other"}})") << scanned;
        QTest::newRow("empty override") << indexed << QByteArray(R"({"m1": {}})") << scanned;
        // The override's title goes before the fallback to the file name.
        QTest::newRow("override title without a scanned title")
            << QByteArray(R"({"video": {"filename": "f.mkv"}})") << QByteArray(R"({"m1": {"title": "Named"}})")
            << with(bare(QStringLiteral("Named")), [](auto &m) { m.filename = QStringLiteral("f.mkv"); });
    }

    void mapsAnItem()
    {
        QFETCH(QByteArray, item);
        QFETCH(QByteArray, overrides);
        QFETCH(IndexedMovie, expected);
        QString problem;
        const std::optional<LibraryIndex> index = parseLibraryIndex(oneItem(item), overridesFrom(overrides), &problem);
        // Shows the parser's own message when a row fails to load.
        QVERIFY2(index, qPrintable(problem));
        QCOMPARE(index->movies.size(), 1);
        QCOMPARE(index->movies.first(), expected);
    }

    void skipsItems_data()
    {
        QTest::addColumn<QByteArray>("item");
        QTest::newRow("a number") << QByteArray("5");
        QTest::newRow("a string") << QByteArray(R"("video")");
        QTest::newRow("an array") << QByteArray(R"([{"video": {}}])");
        QTest::newRow("null") << QByteArray("null");
        QTest::newRow("an empty object") << QByteArray("{}");
        QTest::newRow("no video") << QByteArray(R"({"signature": {"size": 5}})");
        QTest::newRow("video not an object") << QByteArray(R"({"video": "Heat"})");
        // The last of a repeated member counts, as with titles, so the item ends up with an array
        // for its video.
        QTest::newRow("video replaced by a non-object") << QByteArray(R"({"video": {}, "video": []})");
    }

    void skipsItems()
    {
        QFETCH(QByteArray, item);
        // The item under test stands before a good one: skipping it must not end the walk over the
        // items.
        const QByteArray bytes = R"({"items": {"bad": )" + item + R"(, "good": {"video": {"title": "Kept"}}}})";
        const std::optional<LibraryIndex> index = parseLibraryIndex(bytes, {});
        QVERIFY(index);
        QCOMPARE(index->movies.size(), 1);
        QCOMPARE(index->movies.first().id, QStringLiteral("good"));
    }

    void refusesFiles_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("not JSON") << QByteArray("library");
        QTest::newRow("cut short") << QByteArray(R"({"items": {"m1": {"video": {"title": "Heat"})");
        QTest::newRow("text after the object") << QByteArray(R"({"items": {}} {})");
        QTest::newRow("bad escape") << QByteArray(R"({"items": {}, "x": "\q"})");
        // The whole text has to be JSON, including members whose value has no effect on the
        // movies.
        QTest::newRow("bad number in a member nobody reads") << QByteArray(R"({"items": {}, "version": 01})");
        // The byte 0xff does not occur in UTF-8.
        QTest::newRow("not UTF-8") << QByteArray("{\"items\": {}, \"x\": \"\xff\"}");
        QTest::newRow("an array") << QByteArray(R"([{"items": {}}])");
        QTest::newRow("a string") << QByteArray(R"("items")");
        QTest::newRow("no items") << QByteArray(R"({"version": 1, "updated": 5})");
        QTest::newRow("items not an object") << QByteArray(R"({"items": [{"video": {}}]})");
        QTest::newRow("items null") << QByteArray(R"({"items": null})");
        QTest::newRow("bad number in an item") << QByteArray(R"({"items": {"m1": {"video": {"title": "Heat", "year": 01}}}})");
        QTest::newRow("bad escape in an item") << QByteArray(R"({"items": {"m1": {"video": {"title": "\q"}}}})");
        // An item that is no object is skipped, but only if it is JSON: "tru" refuses the file,
        // where 5 or null would just drop the item.
        QTest::newRow("skipped item not JSON")
            << QByteArray(R"({"items": {"bad": tru, "good": {"video": {"title": "Kept"}}}})");
        // Ids are decoded like any other string, so a bad escape in one refuses the file.
        QTest::newRow("bad escape in an id") << QByteArray(R"({"items": {"m\q": {"video": {"title": "Heat"}}}})");
        // A string the walk over the members passed by without reading it, followed by a colon
        // and one brace too many, was taken for a member name and the text after it skipped.
        QTest::newRow("string item followed by a colon") << QByteArray(R"({"items":{"":"":}}})");
        QTest::newRow("string item followed by a member")
            << QByteArray(R"({"items":{"m1":{"video":{"title":"Heat"}},"m2":"x":1}},"m3":{"video":{"title":"Alien"}}})");
        QTest::newRow("string item followed by an unmatched bracket") << QByteArray(R"({"items":{"a":"x":[]]}})");
        QTest::newRow("top-level string followed by a member") << QByteArray(R"({"items":{},"version":"1":2}})");
        // Here the stray member follows "updated" and comes before the items, a place with a
        // reader of its own.
        QTest::newRow("update time followed by a member")
            << QByteArray(R"({"updated":"x":5},"items":{"a":{"video":{}}}})");
        // Items replaced by a later "items" member are never read as movies.
        QTest::newRow("replaced items not JSON") << QByteArray(R"({"items":{"a":{"video":{x}}},"items":{}})");
        QTest::newRow("bad escape in replaced items")
            << QByteArray(R"({"items":{"a":{"video":{"title":"\q"}}},"items":{"b":{"video":{}}}})");
        QTest::newRow("trailing comma in replaced items")
            << QByteArray(R"({"items":{"a":{"video":{"title":"A",}}},"items":{}})");
    }

    void refusesFiles()
    {
        QFETCH(QByteArray, bytes);
        QString problem;
        QVERIFY(!parseLibraryIndex(bytes, {}, &problem));
        // A refusal has to come with a message for the caller.
        QVERIFY(!problem.isEmpty());
    }

    // Copies of a small index damaged one way at every place: one the loader takes is JSON, and
    // one cut short (then only in the white space after its end) loads the same library.
    void takesOnlyJsonAmongDamagedCopies_data()
    {
        // 0 and 1 are commands and not bytes to write; each other value is put in place as it
        // stands.
        QTest::addColumn<char>("damage"); // the byte put in place of another; 0: cut there; 1: left out
        QTest::newRow("cut short") << char(0);
        QTest::newRow("a byte left out") << char(1);
        QTest::newRow("a byte made a colon") << ':';
        QTest::newRow("a byte made a comma") << ',';
        QTest::newRow("a byte made a quote") << '"';
        QTest::newRow("a byte made a closing brace") << '}';
        QTest::newRow("a byte made a closing bracket") << ']';
        QTest::newRow("a byte made an opening brace") << '{';
        QTest::newRow("a byte made an opening bracket") << '[';
        QTest::newRow("a byte made a backslash") << '\\';
        QTest::newRow("a byte made a space") << ' ';
        QTest::newRow("a byte made a letter") << 'x';
    }

    void takesOnlyJsonAmongDamagedCopies()
    {
        QFETCH(char, damage);
        // Strings and indentation longer than the sixteen bytes the walk passes at once.
        const QByteArray whole = R"({"version": 1, "items": {"m1": {"video": {"title": "Heat", "year": 1995}},
            "m2": "x", "m3": {"video": {"title": "Alien", "audioTracks": [{"label": "English"}],
                                        "description": "A crew meets \"something\" on a far moon \\ 1979"}},
            "m\u0034": null,
            "m5": {"signature": {"size": 5}}, "m6": [1, {"video": {}}], "m7": true}, "updated": 1700000000.5,
            "other": {"x": "y"}} )";
        const std::optional<LibraryIndex> expected = parseLibraryIndex(whole, {});
        QVERIFY(expected);
        // m1 and m3. The others are a string, null, an object without video, an array and true;
        // they are there so that damage can also strike items that are skipped.
        QCOMPARE(expected->movies.size(), 2);
        // Each place gives one copy with one damage. Where the byte is already the one put in, the
        // copy equals the original and must load.
        for (qsizetype place = 0; place < whole.size(); ++place) {
            QByteArray copy = whole;
            if (damage == 0)
                copy.truncate(place);
            else if (damage == 1)
                copy.remove(place, 1);
            else
                copy[place] = damage;
            // Damage inside a string often leaves valid JSON: "Heat" may become "xeat". Such a
            // copy has to load, so the expectation cannot simply be a refusal.
            const std::optional<LibraryIndex> loaded = parseLibraryIndex(copy, {});
            // And every copy that is still JSON with an "items" object loads.
            QVERIFY2(bool(loaded) == isJsonWithItems(copy), copy.constData());
            if (!loaded)
                continue;
            // A second opinion from Qt's parser, independent of the simdjson one used in
            // isJsonWithItems().
            QJsonParseError error;
            QJsonDocument::fromJson(copy, &error);
            QVERIFY2(error.error == QJsonParseError::NoError, copy.constData());
            // The text ends in one space after its last brace, so the only cut that still loads is
            // the one at the last place. Other damage may change a title or drop an item, so those
            // copies are not compared with the expected movies.
            if (damage == 0)
                QVERIFY2(loaded->movies == expected->movies && loaded->updated == expected->updated, copy.constData());
        }
    }

    void readsTheUpdateTime_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<std::optional<double>>("updated");
        // A quarter is exact in binary, so the doubles can be compared for equality.
        QTest::newRow("fractional") << QByteArray(R"({"updated": 1700000000.25, "items": {}})")
                                    << std::optional<double>(1700000000.25);
        QTest::newRow("whole") << QByteArray(R"({"items": {}, "updated": 1700000000})") << std::optional<double>(1700000000);
        // A time of the wrong type is ignored and the file still loads, unlike "items", whose
        // wrong type refuses it.
        QTest::newRow("a string") << QByteArray(R"({"updated": "1700000000", "items": {}})") << std::optional<double>();
        QTest::newRow("absent") << QByteArray(R"({"items": {}})") << std::optional<double>();
    }

    void readsTheUpdateTime()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(std::optional<double>, updated);
        const std::optional<LibraryIndex> index = parseLibraryIndex(bytes, {});
        QVERIFY(index);
        QCOMPARE(index->updated, updated);
        // An empty items object is a valid library without movies.
        QVERIFY(index->movies.isEmpty());
    }

    void keepsTheFilesOrder()
    {
        // Sorted by id or by title the result would be a, b, c. A container that sorts its keys,
        // such as QJsonObject, would lose the order c, a, b.
        const QByteArray bytes = R"({"items": {"c": {"video": {"title": "Zeta"}}, "a": {"video": {"title": "Alpha"}},
                                               "b": {"video": {"title": "Mu"}}}})";
        const std::optional<LibraryIndex> index = parseLibraryIndex(bytes, {});
        QVERIFY(index);
        QStringList ids;
        for (const IndexedMovie &movie : index->movies)
            ids.append(movie.id);
        QCOMPARE(ids, QStringList({QStringLiteral("c"), QStringLiteral("a"), QStringLiteral("b")}));
    }

    // However many other movies have overrides, each movie gets its own and only its own.
    void findsItsOverrideAmongMany_data()
    {
        QTest::addColumn<int>("others");
        // The count leaves out the override for "b", which is always added: 0 means one override
        // and 4095 means 4096.
        QTest::newRow("none") << 0;
        QTest::newRow("a few") << 3;
        QTest::newRow("thousands") << 4095;
        QTest::newRow("more thousands") << 6000;
    }

    void findsItsOverrideAmongMany()
    {
        QFETCH(int, others);
        MetadataOverrides overrides;
        // Each of these says "Wrong", so a lookup that lands on the neighbouring entry shows in
        // the titles.
        for (int i = 0; i < others; ++i)
            overrides.insert(QStringLiteral("other%1").arg(i), {{QStringLiteral("title"), QStringLiteral("Wrong")}});
        overrides.insert(QStringLiteral("b"), {{QStringLiteral("title"), QStringLiteral("Mine")}});
        // "other1x" has no override, but from two others on "other1" has one: the whole id must
        // match, not just its beginning.
        const QByteArray bytes = R"({"items": {"a": {"video": {"title": "Alpha"}}, "b": {"video": {"title": "Beta"}},
                                               "other1x": {"video": {"title": "Gamma"}}}})";
        const std::optional<LibraryIndex> index = parseLibraryIndex(bytes, overrides);
        QVERIFY(index);
        QStringList titles;
        for (const IndexedMovie &movie : index->movies)
            titles.append(movie.title);
        QCOMPARE(titles, QStringList({QStringLiteral("Alpha"), QStringLiteral("Mine"), QStringLiteral("Gamma")}));
    }

    void readsItemsOneByOne_data()
    {
        QTest::addColumn<qsizetype>("position");
        QTest::addColumn<QString>("id"); // empty: none
        QTest::addColumn<QString>("title");
        QTest::newRow("first") << qsizetype(0) << "a" << "A";
        // A position counts the items of the file, not the movies. The skipped item keeps its
        // place, so "c" stays at 2.
        QTest::newRow("skipped") << qsizetype(1) << "" << "";
        QTest::newRow("title from the file name") << qsizetype(2) << "c" << "c.mkv";
        QTest::newRow("title from an override") << qsizetype(3) << "d" << "Mine";
        QTest::newRow("last") << qsizetype(4) << "e" << "Untitled";
        // A position outside the file gives no movie, as a skipped item does, so callers need no
        // check of their own.
        QTest::newRow("past the end") << qsizetype(5) << "" << "";
        QTest::newRow("before the start") << qsizetype(-1) << "" << "";
    }

    void readsItemsOneByOne()
    {
        QFETCH(qsizetype, position);
        QFETCH(QString, id);
        QFETCH(QString, title);
        const std::unique_ptr<LibraryIndexDocument> document = LibraryIndexDocument::parse(
            R"({"updated": 7, "items": {"a": {"video": {"title": "A"}}, "b": {"video": []}, "c": {"video": {"filename": "c.mkv"}},
                                      "d": {"video": {"title": "D"}}, "e": {"video": {}}}})");
        QVERIFY(document);
        // The skipped "b" is counted too.
        QCOMPARE(document->itemCount(), 5);
        QCOMPARE(document->updated(), std::optional<double>(7));
        const MetadataOverrides overrides = overridesFrom(R"({"d": {"title": "Mine"}})");
        // The overrides come in with the reader and not with the document, so "d" is renamed only
        // when it is read.
        LibraryIndexDocument::Reader reader(*document, overrides);
        const std::optional<IndexedMovie> movie = reader.movie(position);
        QCOMPARE(movie.has_value(), !id.isEmpty());
        // title() has to agree with movie() on which positions hold a movie.
        QCOMPARE(reader.title(position).has_value(), !id.isEmpty());
        if (movie) {
            QCOMPARE(movie->id, id);
            QCOMPARE(movie->title, title);
            // Reading the title alone goes through the same choice of override, title, file name
            // and "Untitled" as reading the whole movie.
            QCOMPARE(*reader.title(position), title);
        }
    }

    void releasedItemsLeaveTheOthersWhole_data()
    {
        QTest::addColumn<qsizetype>("first");
        // The end is exclusive: 2 and 3 release the item at 2.
        QTest::addColumn<qsizetype>("end");
        QTest::newRow("the first") << qsizetype(0) << qsizetype(1);
        QTest::newRow("one in the middle") << qsizetype(2) << qsizetype(3);
        QTest::newRow("a run in the middle") << qsizetype(1) << qsizetype(4);
        QTest::newRow("the last") << qsizetype(4) << qsizetype(5);
        QTest::newRow("all") << qsizetype(0) << qsizetype(5);
        // Positions outside the file are allowed. Every item falls in this range, so no movie is
        // compared, and the row checks that the call and the caller's bytes hold up.
        QTest::newRow("past both ends") << qsizetype(-3) << qsizetype(9);
    }

    void releasedItemsLeaveTheOthersWhole()
    {
        QFETCH(qsizetype, first);
        QFETCH(qsizetype, end);
        // Items of several pages each, so that whole pages lie inside every one of them.
        QByteArray bytes = R"({"items": {)";
        QList<IndexedMovie> expected;
        for (int i = 0; i < 5; ++i) {
            // From 12288 to 12676 bytes, so at 4096 bytes a page each item holds at least two
            // whole pages wherever it starts. The added 97 bytes per item move the starts to
            // different places within a page, and a letter of its own shows when text of another
            // item is read.
            const QByteArray description = QByteArray(3 * 4096 + 97 * i, char('a' + i));
            const QByteArray n = QByteArray::number(i);
            bytes += QByteArray(i > 0 ? ", " : "") + "\"m" + n + "\": {\"video\": {\"title\": \"T" + n
                     + "\", \"description\": \"" + description + "\"}}";
            IndexedMovie movie = bare(QStringLiteral("T%1").arg(i));
            movie.id = QStringLiteral("m%1").arg(i);
            movie.description = QString::fromLatin1(description);
            expected.append(movie);
        }
        bytes += "}}";
        // Built from pointer and size to make a real copy. A plain assignment would share the data
        // with bytes, and a change to it would then go unseen.
        const QByteArray kept(bytes.constData(), bytes.size());
        const std::unique_ptr<LibraryIndexDocument> document = LibraryIndexDocument::parse(bytes);
        QVERIFY(document);
        // Released after parsing and before reading: the reader must cope with the gaps.
        document->releaseItems(first, end);
        const MetadataOverrides none;
        LibraryIndexDocument::Reader reader(*document, none);
        for (qsizetype position = 0; position < expected.size(); ++position) {
            // Released items are not read again; what is checked is that their neighbours are
            // whole to the last byte.
            if (position < first || position >= end)
                QCOMPARE(reader.movie(position), std::optional(expected[position]));
        }
        // Reading beside the gaps must not have met broken text.
        QVERIFY(!reader.problem());
        // The caller's bytes are its own: the document gave back only its copy.
        QCOMPARE(bytes, kept);
    }

    void readsBytesWithoutSpareRoom()
    {
        // Bytes that fill their array exactly are copied before the parser reads past them.
        QByteArray bytes(R"({"items": {"m1": {"video": {"title": "Heat"}}}})");
        // Drops the spare capacity, so the parser cannot count on room behind the text.
        bytes.squeeze();
        const std::optional<LibraryIndex> index = parseLibraryIndex(bytes, {});
        QVERIFY(index);
        QCOMPARE(index->movies.first().title, QStringLiteral("Heat"));
        // fromRawData wraps the memory without owning or copying it, so bytes has to outlive the
        // call. The array can promise no room behind its end either, a second way to reach the
        // same case.
        const std::optional<LibraryIndex> fromRaw =
            parseLibraryIndex(QByteArray::fromRawData(bytes.constData(), bytes.size()), {});
        QVERIFY(fromRaw);
        QCOMPARE(fromRaw->movies.first().title, QStringLiteral("Heat"));
    }
};

ONDREL_TEST_MAIN(TestLibraryIndex)
#include "tst_LibraryIndex.moc"
