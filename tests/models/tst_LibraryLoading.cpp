/*
 * Tests how AppState turns the index file and the overrides file into its movie list, status texts
 * and search results, with the server's state set by hand. A typical test writes JSON into a data
 * folder of its own, asks for a load through AppStateTestAccess and lets the event loop run until
 * the load is no longer in flight, since the result is published there and not by the call.
 * Expected values come from literals, from parseLibraryIndex() or from a plain search written
 * here. init() sets the folder before a test builds its state, and cleanup() waits for the helper
 * threads.
 */
#include "formats/LibraryIndex.h"
#include "models/AppState.h"
#include "platform/Background.h"
#include "platform/Paths.h"
#include "support/AppStateTestAccess.h"
#include "support/NoNewThreads.h"
#include "support/PeakMemory.h"
#include "support/TestEnvironment.h"
#include "support/TestHelpers.h"

#include <QCollator>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QThreadPool>
#include <QTimer>

using ondrel::test::readFile;

using ondrel::AppState;
using ondrel::AppStateTestAccess;
using ondrel::platform::Paths;

namespace {

// An upper limit, not a delay: waitForLoad() returns as soon as the load has ended, so a fast
// machine does not pay for the two minutes.
constexpr int largeLoadTimeoutMs = 120'000;

// One movie for indexJson(), with just the key and the title: the tests built on it look at order,
// count and reloads and need no other field.
struct Item {
    QString id;
    QString title;
};

// Writes an index whose items stand in the order of the list, which the tests of stable sorting
// depend on. The ids must differ, since titles are looked up by id and a repeated one would give
// both items the last title. Without `updated` the member is left out altogether, not written as
// null or zero.
QByteArray indexJson(const QList<Item> &items, std::optional<double> updated = std::nullopt)
{
    QJsonObject all;
    for (const Item &item : items) {
        all.insert(item.id, QJsonObject{{QStringLiteral("video"), QJsonObject{{QStringLiteral("title"), item.title}}}});
    }
    QByteArray bytes = "{";
    // Three decimals keep the milliseconds: 1700000000.25 is written as 1700000000.250.
    if (updated)
        bytes += "\"updated\": " + QByteArray::number(*updated, 'f', 3) + ", ";
    // QJsonObject sorts its keys; the items go in the given order instead.
    bytes += "\"items\": {";
    for (qsizetype i = 0; i < items.size(); ++i) {
        if (i > 0)
            bytes += ", ";
        // A one-entry object is serialized so that Qt escapes the id and the title, then its outer
        // braces are cut off: {"a":{"video":{"title":"A"}}} becomes "a":{"video":{"title":"A"}},
        // ready to be joined with commas.
        bytes += QJsonDocument(QJsonObject{{items[i].id, all.value(items[i].id)}}).toJson(QJsonDocument::Compact).sliced(1).chopped(1);
    }
    bytes += "}}";
    return bytes;
}

// Gives the ids in the order of the list, for tests where titles are equal but for case and only
// the id tells the movies apart.
QStringList ids(const QList<AppState::LibraryMovie> &movies)
{
    QStringList list;
    for (const AppState::LibraryMovie &movie : movies)
        list.append(movie.id);
    return list;
}

// Reads the list afresh at each call, so a call from a signal handler gives the titles of that
// moment.
QStringList titles(const AppState &state)
{
    QStringList list;
    for (const AppState::LibraryMovie &movie : state.libraryMovies())
        list.append(movie.title);
    return list;
}

// Makes the parent folders first, so a test can write into a data folder that does not exist yet;
// a folder that cannot be made shows as a failed open(). Old content is cut off. The file is
// closed when `file` goes out of scope, before the caller looks at its date or size.
bool writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

// Reads an overrides file back without the application's own parser, so that what was written is
// judged independently. A value that is not text becomes an empty string and an entry that is not
// an object an empty map, but both keep their key, so a leftover of either kind still makes the
// comparison fail. Bytes that are not a JSON object give an empty map.
QHash<QString, QHash<QString, QString>> parsedOverrides(const QByteArray &bytes)
{
    QHash<QString, QHash<QString, QString>> map;
    const QJsonObject top = QJsonDocument::fromJson(bytes).object();
    for (auto entry = top.begin(); entry != top.end(); ++entry) {
        const QJsonObject fields = entry->toObject();
        QHash<QString, QString> values;
        for (auto field = fields.begin(); field != fields.end(); ++field)
            values.insert(field.key(), field->toString());
        map.insert(entry.key(), values);
    }
    return map;
}

// The entry as saveMetadataOverride() is expected to store it: six fields, present even when
// empty, because an empty text is itself an override that blanks the field of the index.
QHash<QString, QString> overrideEntry(const QString &title, const QString &year, const QString &director,
                                      const QString &genre, const QString &cast, const QString &description)
{
    return {{QStringLiteral("title"), title}, {QStringLiteral("year"), year},   {QStringLiteral("director"), director},
            {QStringLiteral("genre"), genre}, {QStringLiteral("cast"), cast}, {QStringLiteral("description"), description}};
}

// A generated index of `count` movies with varied titles, for loads that take a while.
QByteArray largeIndex(int count)
{
    // The number in a title is i * 7919 mod count. 7919 is prime, so for a count it does not
    // divide, the numbers are a permutation of 0 to count - 1: the titles come out of order and do
    // not repeat. The product is an int, and with 32 bits it would overflow for counts above
    // 271182.
    QByteArray bytes;
    // Room for the text up front, at a rough size per item. A poor guess costs memory or a
    // reallocation, not correctness.
    bytes.reserve(qsizetype(count) * 330);
    bytes += "{\"version\": 1, \"updated\": 1700000000.5, \"items\": {";
    for (int i = 0; i < count; ++i) {
        const QByteArray n = QByteArray::number(i);
        if (i > 0)
            bytes += ",\n";
        // For i = 2 and a count of 9000 the title is "a 6838 Story", since 2 * 7919 = 15838 and
        // 15838 mod 9000 = 6838; the year is 1952 and the file name movie-2.mkv.
        bytes += "\"movie" + n + "\": {\"signature\": {\"size\": " + QByteArray::number(700'000'000 + i)
                 + "}, \"video\": {\"title\": \"" + (i % 3 == 0 ? "The " : "a ") + QByteArray::number((i * 7919) % count)
                 + " Story\", \"year\": \"" + QByteArray::number(1950 + i % 70) + "\", \"filename\": \"movie-" + n
                 + ".mkv\", \"sourceFolder\": \"/films\", \"sourcePath\": \"/films/movie-" + n
                 + ".mkv\", \"duration\": 5400.25, \"audioTracks\": [{\"label\": \"English (AAC 5.1)\", \"codecLabel\": \"AAC 5.1\"}]}}";
    }
    bytes += "}}\n";
    return bytes;
}

// An index of movies with every field the index holds, in several runs of the load, with
// titles in other scripts and with accents composed or not; every seventh item is no movie.
QByteArray describedIndex(int count)
{
    // Words that are hard on folding and sorting: one name with its accent both composed and
    // decomposed, a sharp s, a titlecase digraph, a dotted capital I, and scripts that have no
    // case.
    const QStringList words = {QStringLiteral("Night"),   QStringLiteral("Amélie"),         QStringLiteral("Ame\u0301lie"),
                               QStringLiteral("STRAßE"),  QStringLiteral("東京物語"),       QStringLiteral("Сталкер"),
                               QStringLiteral("Ångström"), QStringLiteral("ǅemal"),         QStringLiteral("İstanbul"),
                               QStringLiteral("the"),     QStringLiteral("River"),          QStringLiteral("밤")};
    const QStringList people = {QStringLiteral("Anna Berger"), QStringLiteral("Søren Peña"), QStringLiteral("黒澤 明"),
                                QStringLiteral("Élodie Dubois")};
    const QStringList genres = {QStringLiteral("Drama"), QStringLiteral("Film noir"), QStringLiteral("Comédie")};
    QJsonObject items;
    for (int i = 0; i < count; ++i) {
        // Five digits with leading zeros make the sorted key order of QJsonObject the same as the
        // numeric one. Without them m10 would come before m2.
        const QString id = QStringLiteral("m%1").arg(i, 5, 10, QLatin1Char('0'));
        // Here `video` is a text and not an object, so the item has to be skipped. With 5000 items
        // this happens for 3, 10, 17 and so on up to 4994, which makes 714 of them.
        if (i % 7 == 3) {
            items.insert(id, QJsonObject{{QStringLiteral("video"), QStringLiteral("not one")}});
            continue;
        }
        // The pair of words repeats every 36 items, so a large index holds many equal titles, and
        // only a stable sort keeps those in the order of the file.
        const QString title = words[(i * 5) % words.size()] + u' ' + words[(i / 3) % words.size()];
        // The year is a number here and a text in largeIndex(), so both forms get read. Every
        // eleventh title is empty, which covers the place of untitled movies. Description and
        // folder are fields a search must not look at.
        items.insert(id, QJsonObject{
            {QStringLiteral("signature"), QJsonObject{{QStringLiteral("size"), 1000 + i}}},
            {QStringLiteral("video"), QJsonObject{
                {QStringLiteral("title"), i % 11 == 0 ? QString() : title},
                {QStringLiteral("year"), 1930 + i % 90},
                {QStringLiteral("filename"), QStringLiteral("film-%1.mkv").arg(i)},
                {QStringLiteral("genre"), genres[i % genres.size()]},
                {QStringLiteral("director"), people[i % people.size()]},
                {QStringLiteral("cast"), people[(i + 1) % people.size()] + QStringLiteral(", ") + people[(i + 2) % people.size()]},
                {QStringLiteral("description"), QStringLiteral("Never searched: zebra %1.").arg(i)},
                {QStringLiteral("sourceFolder"), QStringLiteral("/films")},
                {QStringLiteral("audioTracks"), QJsonArray{QJsonObject{{QStringLiteral("label"), QStringLiteral("English")}}}}}}});
    }
    return QJsonDocument(QJsonObject{{QStringLiteral("items"), items}}).toJson(QJsonDocument::Compact);
}

} // namespace

// QtTest runs init() and cleanup() around each row of a data-driven test, so a row starts with a
// fresh data folder and an idle thread pool. QVERIFY and QCOMPARE return from the function they
// stand in: inside a helper such as load() a failure is recorded and ends the helper, but the test
// that called it goes on.
class TestLibraryLoading : public QObject {
    Q_OBJECT

    QTemporaryDir m_root;
    // Counts the runs of init(), so that no two rows share a data folder and a file of an earlier
    // row cannot be taken for one of the current row.
    int m_round = 0;
    // The data folder of the current row. init() sets it, and the paths below are worked out from
    // it at each call.
    QString m_data;

    // init() does not create the folders in these paths. writeFile() makes them when needed, so a
    // test can begin with no index, with no overrides or with something else in their place.
    QString backend() const { return m_data + QStringLiteral("/Backend"); }
    QString indexPath() const { return backend() + QStringLiteral("/cache/library.json"); }
    QString overridesPath() const { return backend() + QStringLiteral("/metadata-overrides.json"); }

    // Runs the event loop until no load is in flight, as a finished load publishes its result from
    // there. It is true at once when nothing was started, and it does not tell a load that
    // succeeded from one that failed, so the tests check the list or the status afterwards.
    static bool waitForLoad(AppState &state, int timeoutMs = 10'000)
    {
        return QTest::qWaitFor([&state] { return !state.libraryIndexLoadInFlight(); }, timeoutMs);
    }

    // Forced by default, so a rewritten file is read whatever its date and size say; two quick
    // writes may leave them alike. Pass false to load as a tick of the refresh timer would, which
    // looks at both first.
    static void load(AppState &state, bool force = true)
    {
        AppStateTestAccess::refreshLibraryIndex(state, force);
        QVERIFY(waitForLoad(state));
    }

    // The positions of the movies whose searched fields, joined by spaces, composed and case
    // folded, contain the query so treated: what the prepared search must find, found plainly.
    static QList<int> plainSearch(const AppState &state, const QString &query)
    {
        // Composing comes before folding, for the query as for the text, so that e followed by
        // U+0301 and the single letter é end up the same. Only the query is trimmed. A blank one
        // becomes empty, and since every text contains the empty one, it finds the whole list.
        const QString needle = query.trimmed().normalized(QString::NormalizationForm_C).toCaseFolded();
        QList<int> found;
        for (int i = 0; i < state.libraryMovies().size(); ++i) {
            const AppState::LibraryMovie &m = state.libraryMovies().at(i);
            // The order of the fields matters, because a query may run from the end of one into
            // the start of the next. An empty field still adds its space. The description and the
            // folder are not among them.
            const QString text = QStringList{m.title, m.year, m.filename, m.genre, m.director, m.cast}
                                     .join(u' ')
                                     .normalized(QString::NormalizationForm_C)
                                     .toCaseFolded();
            if (text.contains(needle))
                found.append(i);
        }
        return found;
    }

    // Heat (m1) and Ronin (m2), as the scanner indexed them.
    void writeTwoMovies()
    {
        // One year is a text and the other a number, and Ronin has no genre, director, cast or
        // description, so the tests built on these two also cover missing fields.
        QVERIFY(writeFile(indexPath(), R"({"items": {
            "m1": {"video": {"title": "Heat", "year": "1995", "filename": "heat.mkv", "genre": "Crime",
                             "director": "Michael Mann", "cast": "Al Pacino", "description": "A heist."}},
            "m2": {"video": {"title": "Ronin", "year": 1998, "filename": "ronin.mkv"}}}})"));
    }

private slots:
    void init()
    {
        // The counter goes up before it is used, so the first folder is data-1. So far it is only
        // a path; nothing is created.
        m_data = m_root.filePath(QStringLiteral("data-%1/Ondrel").arg(++m_round));
        Paths::setDataFolderOverride(m_data);
    }

    void cleanup()
    {
        // No helper of this test's loads, nor the freeing of their lists, may still run when the
        // next one starts.
        ondrel::platform::utilityPool()->waitForDone();
    }

    // A load rewrites the server line only when the server runs and no scan is going on. The last
    // two rows each break one of these conditions and expect the text set beforehand to stay. No
    // movies takes the plural, as two do.
    void publishesTheLoad_data()
    {
        QTest::addColumn<bool>("running");
        QTest::addColumn<bool>("scanning");
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("status");
        QTest::newRow("running, one movie") << true << false << 1 << "Running • 1 movie";
        QTest::newRow("running, two movies") << true << false << 2 << "Running • 2 movies";
        QTest::newRow("running, no movies") << true << false << 0 << "Running • 0 movies";
        QTest::newRow("running, scanning") << true << true << 2 << "Building library… 1 of 2";
        QTest::newRow("stopped") << false << false << 2 << "Building library… 1 of 2";
    }

    void publishesTheLoad()
    {
        QFETCH(bool, running);
        QFETCH(bool, scanning);
        QFETCH(int, count);
        QFETCH(QString, status);
        QList<Item> items;
        for (int i = 0; i < count; ++i)
            items.append({QStringLiteral("m%1").arg(i), QStringLiteral("Movie %1").arg(i)});
        // 1700000000.25 seconds must come out as 1700000000250 milliseconds. The quarter is exact
        // in binary, so the comparison of dates does not hang on rounding.
        QVERIFY(writeFile(indexPath(), indexJson(items, 1700000000.25)));

        AppState state(nullptr, AppState::Startup::manual);
        // These stand in for a real server and scan. They have to be set before the load, which
        // decides by them whether to replace the status text.
        AppStateTestAccess::publish(state.serverRunning, running);
        AppStateTestAccess::publish(state.isScanning, scanning);
        AppStateTestAccess::publish(state.backendStatusText, QStringLiteral("Building library… 1 of 2"));
        load(state);
        QCOMPARE(state.libraryMovies().size(), count);
        QCOMPARE(state.backendStatusText(), status);
        QCOMPARE(state.lastLibraryScanDate(),
                 std::optional(QDateTime::fromMSecsSinceEpoch(1700000000250, Qt::UTC)));
    }

    // The backend writes its last index while its status still says scanning, and only then
    // marks the scan complete; the index file does not change again after that.
    void serverLineFollowsTheEndOfAScan_data()
    {
        QTest::addColumn<bool>("running");
        QTest::addColumn<QString>("status");
        QTest::newRow("running") << true << "Running • 3 movies";
        // With the server stopped, the end of the scan changes the progress text but leaves the
        // server line at its last scanning text.
        QTest::newRow("stopped") << false << "Building library… 2 of 3";
    }

    void serverLineFollowsTheEndOfAScan()
    {
        QFETCH(bool, running);
        QFETCH(QString, status);
        const QString statusPath = backend() + QStringLiteral("/cache/scan-status.json");
        // Takes the place of one tick of the refresh timer: first the index, unforced, then the
        // scan status. The second call does not wait for a load that the first has started.
        const auto tick = [](AppState &state) {
            AppStateTestAccess::refreshLibraryIndex(state, false);
            AppStateTestAccess::refreshScanProgress(state);
        };
        QVERIFY(writeFile(statusPath, R"({"scanning": true, "phase": "processing", "processed": 2, "total": 3})"));
        QVERIFY(writeFile(indexPath(), indexJson({{QStringLiteral("a"), QStringLiteral("A")},
                                                  {QStringLiteral("b"), QStringLiteral("B")},
                                                  {QStringLiteral("c"), QStringLiteral("C")}})));
        AppState state(nullptr, AppState::Startup::manual);
        AppStateTestAccess::publish(state.serverRunning, running);
        tick(state);
        QVERIFY(waitForLoad(state));
        QCOMPARE(state.libraryMovies().size(), 3);
        QCOMPARE(state.backendStatusText(), QStringLiteral("Building library… 2 of 3"));

        // Only the status file changes now. The index keeps its size and date, so the second tick
        // has nothing to load, and the new server line has to come from refreshScanProgress().
        QVERIFY(writeFile(statusPath, R"({"scanning": false, "phase": "complete", "processed": 3, "total": 3})"));
        tick(state);
        QVERIFY(waitForLoad(state));
        QCOMPARE(state.backendStatusText(), status);
        QCOMPARE(state.scanProgressText(), QStringLiteral("Scan complete • 3 movies"));
    }

    void keepsTheScanDateOfAnIndexWithoutOne()
    {
        // The first index is dated 1000 seconds after the epoch and the second has no `updated` at
        // all: its movies replace the first ones while the date stays.
        QVERIFY(writeFile(indexPath(), indexJson({{QStringLiteral("a"), QStringLiteral("A")}}, 1000)));
        AppState state(nullptr, AppState::Startup::manual);
        load(state);
        QVERIFY(writeFile(indexPath(), indexJson({{QStringLiteral("b"), QStringLiteral("B")}})));
        load(state);
        QCOMPARE(titles(state), QStringList{QStringLiteral("B")});
        QCOMPARE(state.lastLibraryScanDate(), std::optional(QDateTime::fromSecsSinceEpoch(1000, Qt::UTC)));
    }

    void clampsAnAbsurdScanDate()
    {
        // No 64-bit count of milliseconds can hold -1e300 seconds, and converting such a double to
        // an integer is undefined in C++, so the value has to be limited first. The test asks for
        // a valid date in the far past, not for an exact one.
        QVERIFY(writeFile(indexPath(), R"({"updated": -1e300, "items": {}})"));
        AppState state(nullptr, AppState::Startup::manual);
        load(state);
        QVERIFY(state.lastLibraryScanDate());
        QVERIFY(state.lastLibraryScanDate()->isValid());
        QVERIFY(state.lastLibraryScanDate()->date().year() < -1'000'000);
    }

    // A failed load shows the scanning text only if the server runs and no movies are shown. In
    // the other rows the status keeps the marker "Starting…", and a list loaded before stays
    // together with its scan date.
    void failedLoads_data()
    {
        QTest::addColumn<std::optional<QByteArray>>("file"); // none: no file
        QTest::addColumn<bool>("running");
        QTest::addColumn<bool>("loadedBefore");
        QTest::addColumn<QString>("status");
        const QString scanning = QStringLiteral("Scanning library…");
        const QString untouched = QStringLiteral("Starting…");
        const std::optional<QByteArray> none;
        const std::optional<QByteArray> broken = QByteArray(R"({"items": {"m1": )");
        const std::optional<QByteArray> noItems = QByteArray(R"({"version": 1})");
        // The first item is good, but the second holds the number 01, which JSON does not allow.
        // The index fails as a whole: Heat must not show up alone.
        const std::optional<QByteArray> brokenItem =
            QByteArray(R"({"items": {"m1": {"video": {"title": "Heat"}}, "m2": {"video": {"year": 01}}}})");
        QTest::newRow("no file, running, nothing shown") << none << true << false << scanning;
        QTest::newRow("broken, running, nothing shown") << broken << true << false << scanning;
        QTest::newRow("no items, running, nothing shown") << noItems << true << false << scanning;
        QTest::newRow("no file, stopped") << none << false << false << untouched;
        QTest::newRow("broken, running, movies shown") << broken << true << true << untouched;
        QTest::newRow("item not JSON, running, nothing shown") << brokenItem << true << false << scanning;
        QTest::newRow("item not JSON, running, movies shown") << brokenItem << true << true << untouched;
        // After the empty text only a comma or a closing brace could follow, so the colon makes
        // the file invalid.
        QTest::newRow("string followed by a member, running, movies shown")
            << std::optional<QByteArray>(R"({"items":{"":"":}}})") << true << true << untouched;
        QTest::newRow("no file, running, movies shown") << none << true << true << untouched;
    }

    void failedLoads()
    {
        QFETCH(std::optional<QByteArray>, file);
        QFETCH(bool, running);
        QFETCH(bool, loadedBefore);
        QFETCH(QString, status);
        AppState state(nullptr, AppState::Startup::manual);
        // This load is forced, which leaves the remembered date and size unset, so the unforced
        // load further down cannot take the bad file for one already read.
        if (loadedBefore) {
            QVERIFY(writeFile(indexPath(), indexJson({{QStringLiteral("a"), QStringLiteral("A")}}, 1000)));
            load(state);
        }
        // In rows without a file the index is gone when the load starts. remove() just returns
        // false if there was none, as in the rows without an earlier load.
        QFile::remove(indexPath());
        if (file)
            QVERIFY(writeFile(indexPath(), *file));
        // The marker goes in after the first load and before the second, so a change in the status
        // compared below can only come from the failing load.
        AppStateTestAccess::publish(state.serverRunning, running);
        AppStateTestAccess::publish(state.backendStatusText, QStringLiteral("Starting…"));
        load(state, false);
        QCOMPARE(state.backendStatusText(), status);
        QCOMPARE(titles(state), loadedBefore ? QStringList{QStringLiteral("A")} : QStringList());
        QCOMPARE(state.lastLibraryScanDate().has_value(), loadedBefore);
    }

    // Items that cannot be movies, however many, cost no room in the list: the load needs
    // little more memory than the file itself. A pipe in the file's place is not waited on.
    void hostileIndexFiles_data()
    {
        QTest::addColumn<QByteArray>("item"); // repeated to 8 MiB, before one movie; empty: a pipe
        QTest::addColumn<bool>("loads");
        QTest::newRow("numbers") << QByteArray(R"("":0)") << true;
        QTest::newRow("empty objects") << QByteArray(R"("":{})") << true;
        QTest::newRow("objects without a video") << QByteArray(R"("":{"v":1})") << true;
        QTest::newRow("texts naming a video") << QByteArray(R"("":"video")") << true;
        QTest::newRow("objects whose video is none") << QByteArray(R"("":{"video":0})") << true;
        QTest::newRow("arrays") << QByteArray(R"("":[{"video":{}}])") << true;
        QTest::newRow("broken ones") << QByteArray(R"("":tru)") << false;
        QTest::newRow("a pipe") << QByteArray() << false;
    }

    // Calls the static loadLibraryIndex() directly and takes its result from the return value, so
    // no AppState and no event loop add to the memory measured.
    void hostileIndexFiles()
    {
        QFETCH(QByteArray, item);
        QFETCH(bool, loads);
        // At 8 MiB a short entry such as "":0 with its comma, five bytes, comes about 1.7 million
        // times. Room for a movie per entry would go far beyond the limit below.
        constexpr qsizetype fileSize = qsizetype(8) << 20;
        if (item.isEmpty()) {
            QVERIFY(QDir().mkpath(QFileInfo(indexPath()).path()));
            // Opening a pipe for reading normally blocks until a writer opens it, and here none
            // does, so a loader that simply opened the path would hang the test.
            QCOMPARE(QProcess::execute(QStringLiteral("mkfifo"), {indexPath()}), 0);
        } else {
            QByteArray bytes = R"({"items": {)";
            // The extra 100 bytes take the last entry, which may run past the size, and the real
            // movie, so the buffer does not have to grow.
            bytes.reserve(fileSize + 100);
            while (bytes.size() < fileSize) {
                bytes += item;
                bytes += ',';
            }
            // The one real movie comes last, so it is found only after the whole run of useless
            // entries has been passed. In the row of broken ones it must not be found at all.
            bytes += R"("real": {"video": {"title": "Kept"}}}})";
            QVERIFY(writeFile(indexPath(), bytes));
        }

        // Created after `bytes` has gone out of scope, so building the file is not part of what is
        // measured. The limit is 12 * 8 = 96 MiB for a file of 8 MiB, and it is not checked where
        // the peak cannot be measured.
        ondrel::test::PeakMemoryRise memory;
        const AppState::LibraryIndexLoad load = AppState::loadLibraryIndex(indexPath(), overridesPath());
        if (memory.isMeasuring())
            QCOMPARE_LT(memory.riseMiB(), 12 * (fileSize >> 20));
        QCOMPARE(bool(load.error), !loads);
        QCOMPARE(load.movies.size(), loads ? 1 : 0);
        if (loads)
            QCOMPARE(load.movies.first().title, QStringLiteral("Kept"));
    }

    // A load whose thread cannot be started fails at once, the list shown stays, and the next
    // tick tries again.
    void loadWithoutAThreadIsTriedAgain()
    {
        ONDREL_SKIP_WITHOUT_THREAD_LIMIT();
        AppState state(nullptr, AppState::Startup::manual);
        AppState::LibraryMovie shown;
        shown.id = QStringLiteral("a");
        shown.title = QStringLiteral("Before");
        // The list is put in place without a load, so the refresh below is the first one this
        // state makes and nothing is remembered about the file.
        AppStateTestAccess::publish(state.libraryMovies, QList<AppState::LibraryMovie>{shown});
        QVERIFY(writeFile(indexPath(), indexJson({{QStringLiteral("a"), QStringLiteral("After")}})));
        {
            // The limit holds for this block only: the load is asked for inside it, and threads
            // can be started again before the event loop runs.
            ondrel::test::NoNewThreads noThreads;
            QVERIFY(noThreads.isActive());
            AppStateTestAccess::refreshLibraryIndex(state, false);
        }
        QVERIFY(waitForLoad(state, 5'000));
        QCOMPARE(titles(state), QStringList{QStringLiteral("Before")});
        // Unforced, so this also shows that the failed attempt did not record the date and size of
        // the file. Had it done so, the file would count as read and "Before" would stay.
        load(state, false);
        QCOMPARE(titles(state), QStringList{QStringLiteral("After")});
    }

    void sortsByTitle()
    {
        // Neither the order of the file nor that of the ids gives the expected list, so the result
        // can only come from sorting by title.
        QVERIFY(writeFile(indexPath(), indexJson({
                                           {QStringLiteral("zeta"), QStringLiteral("Zeta")},
                                           {QStringLiteral("alpha1"), QStringLiteral("alpha")},
                                           {QStringLiteral("beta"), QStringLiteral("Beta")},
                                           {QStringLiteral("alpha2"), QStringLiteral("ALPHA")},
                                           {QStringLiteral("eclair"), QStringLiteral("Éclair")},
                                           {QStringLiteral("alpha3"), QStringLiteral("Alpha")},
                                           {QStringLiteral("blank"), QStringLiteral("Named in the index")},
                                           {QStringLiteral("edge"), QStringLiteral("edge")},
                                       })));
        // An override with an empty title blanks the one from the index, and a movie without a
        // title comes before the others.
        QVERIFY(writeFile(overridesPath(), R"({"blank": {"title": ""}})"));
        AppState state(nullptr, AppState::Startup::manual);
        load(state);
        // Equal titles keep the order of the file; accents come after case in importance.
        QCOMPARE(ids(state.libraryMovies()),
                 QStringList({QStringLiteral("blank"), QStringLiteral("alpha1"), QStringLiteral("alpha2"),
                              QStringLiteral("alpha3"), QStringLiteral("beta"), QStringLiteral("eclair"),
                              QStringLiteral("edge"), QStringLiteral("zeta")}));
    }

    // Compares neighbours in place of a full expected list: if no pair is out of order, the whole
    // list is sorted. The ids are numbered in file order with leading zeros, so asking for the
    // smaller id first among equal titles is asking for a stable sort.
    void sortsAnIndexOfManySlicesStably()
    {
        // Enough items for the load to split them, with equal titles far apart in the file.
        const QStringList words = {QStringLiteral("alpha"), QStringLiteral("Beta"), QStringLiteral("éclair"),
                                   QStringLiteral("Edge"),  QStringLiteral("zeta"), QStringLiteral("Ångström"),
                                   QStringLiteral("10 Days"), QStringLiteral("2 Days"), QString()};
        QList<Item> items;
        for (int i = 0; i < 9000; ++i) {
            // Word, number and case repeat with different periods, so the same title comes back at
            // a distance, sometimes in capitals. Item 5 gets the empty word, as 5 * 7 = 35 and 35
            // mod 9 = 8, and no number, so its title is empty; the same happens to item 50.
            QString title = words[(i * 7) % words.size()] + (i % 5 == 0 ? QString() : QStringLiteral(" %1").arg(i % 13));
            if (i % 3 == 0)
                title = title.toUpper();
            items.append({QStringLiteral("m%1").arg(i, 5, 10, QLatin1Char('0')), title});
        }
        QVERIFY(writeFile(indexPath(), indexJson(items)));
        AppState state(nullptr, AppState::Startup::manual);
        load(state);
        const QList<AppState::LibraryMovie> &movies = state.libraryMovies();
        QCOMPARE(movies.size(), items.size());
        // The rules the list is expected to follow: US English, case ignored, and digits compared
        // as characters, which puts "10 Days" before "2 Days".
        QCollator collator(QLocale(QLocale::English, QLocale::UnitedStates));
        collator.setCaseSensitivity(Qt::CaseInsensitive);
        for (qsizetype i = 1; i < movies.size(); ++i) {
            const AppState::LibraryMovie &before = movies[i - 1];
            const AppState::LibraryMovie &after = movies[i];
            // Empty titles are ranked without the collator. An empty one before a filled one gives
            // 0 - 1 = -1, which is in order; two empty ones give 0 and leave it to the ids; a
            // filled one before an empty one gives 1 and fails.
            const int order = before.title.isEmpty() || after.title.isEmpty()
                                  ? int(!before.title.isEmpty()) - int(!after.title.isEmpty())
                                  : collator.compare(before.title, after.title);
            QVERIFY2(order < 0 || (order == 0 && before.id < after.id),
                     qPrintable(before.id + u' ' + before.title + QStringLiteral(" / ") + after.id + u' ' + after.title));
        }
    }

    // A file counts as changed when its size or its date differs from what was remembered. In the
    // first row the content is new but both are the same, and the change is expected to go
    // unnoticed.
    void reloadsOnlyAChangedFile_data()
    {
        QTest::addColumn<bool>("sizeChanges");
        QTest::addColumn<bool>("dateChanges");
        QTest::addColumn<bool>("reloads");
        QTest::newRow("unchanged") << false << false << false;
        QTest::newRow("size changed") << true << false << true;
        QTest::newRow("date changed") << false << true << true;
        QTest::newRow("both changed") << true << true << true;
    }

    void reloadsOnlyAChangedFile()
    {
        QFETCH(bool, sizeChanges);
        QFETCH(bool, dateChanges);
        QFETCH(bool, reloads);
        QVERIFY(writeFile(indexPath(), indexJson({{QStringLiteral("m"), QStringLiteral("AAAA")}})));
        // A fixed time in the past, so that the dates do not depend on how quickly the two writes
        // follow each other or on how finely the file system keeps time.
        const QDateTime written = QDateTime::currentDateTime().addSecs(-100);
        {
            QFile file(indexPath());
            // setFileTime() needs an open file. ReadWrite leaves the content alone, where
            // WriteOnly by itself would cut it off.
            QVERIFY(file.open(QIODevice::ReadWrite));
            QVERIFY(file.setFileTime(written, QFileDevice::FileModificationTime));
        }
        AppState state(nullptr, AppState::Startup::manual);
        load(state, false);
        QCOMPARE(titles(state), QStringList{QStringLiteral("AAAA")});
        QCOMPARE(state.lastLibraryIndexSize(), std::optional<quint64>(QFileInfo(indexPath()).size()));
        QCOMPARE(state.lastLibraryIndexModificationDate(), std::optional(QFileInfo(indexPath()).lastModified()));

        // BBBB is as long as AAAA, so the file keeps its size; BBBBB makes it one byte longer.
        const QString title = sizeChanges ? QStringLiteral("BBBBB") : QStringLiteral("BBBB");
        QVERIFY(writeFile(indexPath(), indexJson({{QStringLiteral("m"), title}})));
        {
            QFile file(indexPath());
            QVERIFY(file.open(QIODevice::ReadWrite));
            QVERIFY(file.setFileTime(dateChanges ? written.addSecs(10) : written, QFileDevice::FileModificationTime));
        }
        AppStateTestAccess::refreshLibraryIndex(state, false);
        // Whether a load starts is decided within the call, so the flag already tells it before
        // the event loop has run.
        QCOMPARE(state.libraryIndexLoadInFlight(), reloads);
        QVERIFY(waitForLoad(state));
        QCOMPARE(titles(state), QStringList{reloads ? title : QStringLiteral("AAAA")});

        // A forced load reads the file whatever its date and size, and leaves both as they were.
        const std::optional<QDateTime> remembered = state.lastLibraryIndexModificationDate();
        // In the unchanged row this is the first load that sees the new title.
        load(state, true);
        QCOMPARE(titles(state), QStringList{title});
        QCOMPARE(state.lastLibraryIndexModificationDate(), remembered);
    }

    // A forced request that comes during a load is not dropped: another load follows the first, so
    // both titles are shown in turn.
    void forcedLoadDuringALoadRunsAfterIt()
    {
        QVERIFY(writeFile(indexPath(), indexJson({{QStringLiteral("m"), QStringLiteral("Before")}})));
        AppState state(nullptr, AppState::Startup::manual);
        AppStateTestAccess::refreshLibraryIndex(state, true);
        QVERIFY(state.libraryIndexLoadInFlight());
        // The parse has read the old file; its result waits for the event loop.
        AppStateTestAccess::waitForLibraryIndexRead(state);
        // Written only after the first load has read the file. Otherwise that load could already
        // give "After", and there would be no first title to see.
        QVERIFY(writeFile(indexPath(), indexJson({{QStringLiteral("m"), QStringLiteral("After")}})));
        AppStateTestAccess::refreshLibraryIndex(state, true);

        QStringList seen;
        // changed() does not say what changed, so a title equal to the last one seen is not
        // recorded again. value(0) gives an empty text for an empty list, where at(0) would be out
        // of range. Connecting this late misses no result, as results are published only once the
        // event loop runs.
        connect(&state, &AppState::changed, this, [&] {
            if (!seen.isEmpty() && seen.last() == titles(state).value(0))
                return;
            seen.append(titles(state).value(0));
        });
        QTRY_COMPARE(titles(state), QStringList{QStringLiteral("After")});
        QVERIFY(waitForLoad(state));
        QCOMPARE(seen, QStringList({QStringLiteral("Before"), QStringLiteral("After")}));
    }

    // Without force, a request made during a load leaves no trace; it takes a later one to pick up
    // the new file.
    void unforcedCallDuringALoadIsDropped()
    {
        QVERIFY(writeFile(indexPath(), indexJson({{QStringLiteral("m"), QStringLiteral("Before")}})));
        AppState state(nullptr, AppState::Startup::manual);
        AppStateTestAccess::refreshLibraryIndex(state, true);
        AppStateTestAccess::waitForLibraryIndexRead(state);
        QVERIFY(writeFile(indexPath(), indexJson({{QStringLiteral("m"), QStringLiteral("After")}})));
        AppStateTestAccess::refreshLibraryIndex(state, false);
        QVERIFY(waitForLoad(state));
        QCOMPARE(titles(state), QStringList{QStringLiteral("Before")});
        // The load was forced, so no date was remembered, and the next unforced call has to read
        // the file.
        QVERIFY(!state.lastLibraryIndexModificationDate());
        // The next tick sees the new file.
        load(state, false);
        QCOMPARE(titles(state), QStringList{QStringLiteral("After")});
    }

    void largeLoadLeavesTheMainThreadFree()
    {
        constexpr int count = 100'000;
        QVERIFY(writeFile(indexPath(), largeIndex(count)));
        AppState state(nullptr, AppState::Startup::manual);
        AppStateTestAccess::publish(state.serverRunning, true);
        // The timer fires only when this thread's event loop gets to run, so a tick counted while
        // the load is in flight shows that the thread was free in between. One tick is enough;
        // asking for more would tie the test to the speed of the machine.
        int ticksDuringLoad = 0;
        QTimer ticker;
        ticker.setInterval(1);
        connect(&ticker, &QTimer::timeout, this, [&] {
            if (state.libraryIndexLoadInFlight())
                ++ticksDuringLoad;
        });
        ticker.start();
        AppStateTestAccess::refreshLibraryIndex(state, false);
        QVERIFY(waitForLoad(state, largeLoadTimeoutMs));
        ticker.stop();
        QVERIFY(ticksDuringLoad > 0);
        QCOMPARE(state.libraryMovies().size(), count);
        // About the first title: number 0 belongs to i = 0 and number 1 to i = 17679, both
        // divisible by 3, so these titles begin with "The". Number 10 belongs to i = 76790, which
        // is not, and that gives "a 10 Story".
        QCOMPARE(state.backendStatusText(), QStringLiteral("Running • 100000 movies"));
        // Space sorts before digits, and "a 1 Story" is not among the titles.
        QCOMPARE(state.libraryMovies().first().title, QStringLiteral("a 10 Story"));
        // The query is in capitals and the file name is not, and the full number fits just one
        // movie. This also shows that the search is ready once the load has ended.
        QCOMPARE(state.searchLibrary(QStringLiteral("MOVIE-99999.MKV")).size(), 1);
    }

    // The backend writes its index again after every scan, with only the scan time new when no
    // film changed; the state object compares the files with those of the list it shows and
    // keeps that list when they give the same movies.
    void unchangedMoviesKeepTheList_data()
    {
        // This has to stay the same text as in the test function, which writes it before `second`.
        // The rows replace parts of it, and a part that is not found would leave the file
        // unchanged without any error.
        const QByteArray first = R"({"items": {"m1": {"video": {"title": "Heat"}}}, "updated": 1700000000.25, "version": 1})";
        QTest::addColumn<QByteArray>("second");
        QTest::addColumn<QByteArray>("overrides");
        QTest::addColumn<bool>("force");
        QTest::addColumn<bool>("sameList");
        QTest::addColumn<QString>("title");
        QTest::addColumn<qint64>("scanMs");
        QTest::newRow("the same file, forced") << first << QByteArray() << true << true << "Heat" << 1700000000250ll;
        QTest::newRow("a new scan time") << QByteArray(first).replace("1700000000.25", "1700000099.75") << QByteArray()
                                         << false << true << "Heat" << 1700000099750ll;
        // The same kind of value in another notation: 1.7000001e9 seconds are 1700000100000
        // milliseconds. The files now differ in size as well, yet the movies are the same and the
        // list stays.
        QTest::newRow("a scan time written longer")
            << QByteArray(first).replace("1700000000.25", "1.7000001e9") << QByteArray() << false << true << "Heat"
            << 1700000100000ll;
        // The movies are the same here too, but the list is built anew. As "soon" gives no date,
        // the one of the first load stays.
        QTest::newRow("a scan time that is no number")
            << QByteArray(first).replace("1700000000.25", "\"soon\"") << QByteArray() << false << false << "Heat"
            << 1700000000250ll;
        // Hear is as long as Heat, so the files have the same size and only their content shows
        // that a movie changed.
        QTest::newRow("a title changed") << QByteArray(first).replace("Heat", "Hear") << QByteArray() << false << false
                                         << "Hear" << 1700000000250ll;
        QTest::newRow("a title and the scan time changed")
            << QByteArray(first).replace("Heat", "Hear").replace("1700000000.25", "1700000001.25") << QByteArray()
            << false << false << "Hear" << 1700000001250ll;
        // The index is the same byte for byte and only the overrides file is new, so a comparison
        // of the index alone would keep a list with the old title.
        QTest::newRow("an override added") << first << QByteArray(R"json({"m1": {"title": "Heat (1995)"}})json") << true
                                           << false << "Heat (1995)" << 1700000000250ll;
    }

    void unchangedMoviesKeepTheList()
    {
        QFETCH(QByteArray, second);
        QFETCH(QByteArray, overrides);
        QFETCH(bool, force);
        QFETCH(bool, sameList);
        QFETCH(QString, title);
        QFETCH(qint64, scanMs);
        const QByteArray first = R"({"items": {"m1": {"video": {"title": "Heat"}}}, "updated": 1700000000.25, "version": 1})";
        QVERIFY(writeFile(indexPath(), first));
        const QDateTime written = QDateTime::currentDateTime().addSecs(-100);
        {
            QFile file(indexPath());
            QVERIFY(file.open(QIODevice::ReadWrite));
            QVERIFY(file.setFileTime(written, QFileDevice::FileModificationTime));
        }
        AppState state(nullptr, AppState::Startup::manual);
        AppStateTestAccess::publish(state.serverRunning, true);
        load(state, false);
        // Remembers where the elements of the list are stored. A kept list has the same address
        // afterwards, while a rebuilt one has another, as it is made while the old one is still
        // shown. The pointer is only compared and must not be followed, since its movies may be
        // gone after the load.
        const AppState::LibraryMovie *shown = state.libraryMovies().constData();
        QCOMPARE(titles(state), QStringList{QStringLiteral("Heat")});

        QVERIFY(writeFile(indexPath(), second));
        {
            QFile file(indexPath());
            QVERIFY(file.open(QIODevice::ReadWrite));
            // Ten seconds after the first date, so the unforced rows load as well, even where the
            // size is the same.
            QVERIFY(file.setFileTime(written.addSecs(10), QFileDevice::FileModificationTime));
        }
        if (!overrides.isEmpty())
            QVERIFY(writeFile(overridesPath(), overrides));
        // A text that the load has to replace: the server line is brought up to date even when the
        // list is kept.
        AppStateTestAccess::publish(state.backendStatusText, QStringLiteral("Scanning…"));
        load(state, force);
        QCOMPARE(titles(state), QStringList{title});
        QCOMPARE(state.libraryMovies().constData() == shown, sameList);
        QCOMPARE(state.lastLibraryScanDate(), std::optional(QDateTime::fromMSecsSinceEpoch(scanMs, Qt::UTC)));
        QCOMPARE(state.backendStatusText(), QStringLiteral("Running • 1 movie"));
        // The search has to work on the list shown, whether it was kept or replaced.
        QCOMPARE(state.searchLibrary(title).size(), 1);
    }

    // A list put in place some other way is not kept for an index that gives the old movies.
    void listReplacedMeanwhileIsLoadedAgain()
    {
        writeTwoMovies();
        AppState state(nullptr, AppState::Startup::manual);
        load(state);
        QCOMPARE(state.libraryMovies().size(), 2);
        // The files are still those of the last load, but the list no longer is. Going by the
        // files alone would find nothing new and leave the list empty.
        AppStateTestAccess::publish(state.libraryMovies, QList<AppState::LibraryMovie>());
        load(state);
        QCOMPARE(titles(state), QStringList({QStringLiteral("Heat"), QStringLiteral("Ronin")}));
    }

    // A second load is built while the first list is still shown, and gives the text of the
    // file back run by run as it goes: every movie of each must still come out whole.
    void secondLoadReplacesTheFirstWhole_data()
    {
        QTest::addColumn<int>("firstCount");
        QTest::addColumn<int>("secondCount");
        QTest::newRow("the same index again") << 9000 << 9000;
        QTest::newRow("a smaller index") << 9000 << 7000;
        QTest::newRow("a larger index") << 7000 << 9000;
    }

    void secondLoadReplacesTheFirstWhole()
    {
        QFETCH(int, firstCount);
        QFETCH(int, secondCount);
        AppState state(nullptr, AppState::Startup::manual);
        // The first pass loads into an empty state and the second over the list of the first; both
        // have to meet the same checks.
        for (const int count : {firstCount, secondCount}) {
            const QByteArray bytes = largeIndex(count);
            QVERIFY(writeFile(indexPath(), bytes));
            load(state);
            const std::optional<ondrel::formats::LibraryIndex> expected = ondrel::formats::parseLibraryIndex(bytes, {});
            QVERIFY(expected);
            // The list of the state is in title order and the expected one need not be, so movies
            // are matched by id. An id missing here yields a default movie, which makes the
            // comparison fail.
            QHash<QString, AppState::LibraryMovie> byId;
            for (const AppState::LibraryMovie &movie : expected->movies)
                byId.insert(movie.id, movie);
            QCOMPARE(state.libraryMovies().size(), count);
            for (const AppState::LibraryMovie &movie : state.libraryMovies())
                QVERIFY2(movie == byId.value(movie.id), qPrintable(movie.id));
        }
        // The search follows the list that replaced the first.
        QCOMPARE(state.searchLibrary(QStringLiteral("movie-8500.mkv")).size(), secondCount > 8500 ? 1 : 0);
        // Number 6999 is the last movie of the smaller index and so is in both sizes. A hit is a
        // position in the list, so a search still tied to the first list could point at another
        // movie, which the id would show.
        const QList<int> found = state.searchLibrary(QStringLiteral("MOVIE-6999.MKV"));
        QCOMPARE(found.size(), 1);
        QCOMPARE(state.libraryMovies().at(found.first()).id, QStringLiteral("movie6999"));
    }

    // --- Metadata overrides ---------------------------------------------------------------

    void saveStoresTrimmedTextsAndReloads()
    {
        writeTwoMovies();
        AppState state(nullptr, AppState::Startup::manual);
        load(state);
        // White space at the ends goes, including the line separator U+2028 and the no-break space
        // U+00A0, while the spaces inside a title stay. A director of three spaces becomes an
        // empty text, which is stored and then blanks Michael Mann.
        state.saveMetadataOverride(QStringLiteral("m1"), QStringLiteral("  Heat (Director's Cut)\n"),
                                   QStringLiteral("\t1995 "), QStringLiteral("   "), QStringLiteral("Crime\u2028"),
                                   QStringLiteral("\u00a0Al Pacino"), QString());
        QVERIFY(state.libraryIndexLoadInFlight());
        // The file is written within the call, so it can be read back before the reload has ended.
        QCOMPARE(parsedOverrides(readFile(overridesPath())),
                 (QHash<QString, QHash<QString, QString>>{
                     {QStringLiteral("m1"), overrideEntry(QStringLiteral("Heat (Director's Cut)"), QStringLiteral("1995"),
                                                          QString(), QStringLiteral("Crime"), QStringLiteral("Al Pacino"),
                                                          QString())}}));
        QVERIFY(waitForLoad(state));
        const AppState::LibraryMovie &heat = state.libraryMovies().first();
        QCOMPARE(heat.title, QStringLiteral("Heat (Director's Cut)"));
        QCOMPARE(heat.director, QString());
        QCOMPARE(heat.description, QString());
        // The file name is not among the fields that can be overridden and still comes from the
        // index.
        QCOMPARE(heat.filename, QStringLiteral("heat.mkv"));
        QVERIFY(!state.backendError());
    }

    void saveReplacesTheEntryAndRewritesTheOthers()
    {
        writeTwoMovies();
        // What the rewrite does to the rest: texts stay, even under an extra name such as "note",
        // and so does an entry whose movie has left the index. The number under "year" and the
        // entry that is no object are dropped. The entry for m1 is replaced and not merged, so
        // Thriller is lost.
        QVERIFY(writeFile(overridesPath(), R"({"m1": {"title": "Old", "genre": "Thriller"},
                                               "m2": {"title": "Ronin!", "year": 1999, "note": "mine"},
                                               "gone": {"title": "Left the index"}, "odd": "text"})"));
        AppState state(nullptr, AppState::Startup::manual);
        // Saved without a load before it, so the other entries have to be read from the file at
        // this point.
        state.saveMetadataOverride(QStringLiteral("m1"), QStringLiteral("Heat"), QString(), QString(), QString(),
                                   QString(), QString());
        QCOMPARE(parsedOverrides(readFile(overridesPath())),
                 (QHash<QString, QHash<QString, QString>>{
                     {QStringLiteral("m1"), overrideEntry(QStringLiteral("Heat"), {}, {}, {}, {}, {})},
                     {QStringLiteral("m2"), {{QStringLiteral("title"), QStringLiteral("Ronin!")},
                                             {QStringLiteral("note"), QStringLiteral("mine")}}},
                     {QStringLiteral("gone"), {{QStringLiteral("title"), QStringLiteral("Left the index")}}}}));
        // Odd values inside a readable object do not make the file a damaged one, so no copy is
        // set aside.
        QVERIFY(!QFileInfo::exists(overridesPath() + QStringLiteral(".damaged")));
        QVERIFY(waitForLoad(state));
        QCOMPARE(titles(state), QStringList({QStringLiteral("Heat"), QStringLiteral("Ronin!")}));
        QCOMPARE(state.libraryMovies().first().genre, QString());
        // The override's 1999 was a number and was dropped, so the year comes from the index,
        // which has 1998 as a number that is shown as text.
        QCOMPARE(state.libraryMovies().last().year, QStringLiteral("1998"));
    }

    void resetRemovesTheEntry()
    {
        writeTwoMovies();
        QVERIFY(writeFile(overridesPath(), R"({"m1": {"title": "Mine"}, "m2": {"title": "Also mine"}})"));
        AppState state(nullptr, AppState::Startup::manual);
        load(state);
        QCOMPARE(titles(state), QStringList({QStringLiteral("Also mine"), QStringLiteral("Mine")}));
        // The entry has to be removed, not emptied: an empty title would blank the movie's name
        // instead of bringing Heat back.
        state.resetMetadataOverride(QStringLiteral("m1"));
        QVERIFY(waitForLoad(state));
        QCOMPARE(titles(state), QStringList({QStringLiteral("Also mine"), QStringLiteral("Heat")}));
        QCOMPARE(AppStateTestAccess::metadataOverrides(state).keys(), QStringList{QStringLiteral("m2")});
    }

    // This test has no index either, so the reload after the reset finds nothing to read. Neither
    // that nor the missing overrides file may show up as a backend error.
    void resetWithoutAFileWritesAnEmptyObject()
    {
        AppState state(nullptr, AppState::Startup::manual);
        state.resetMetadataOverride(QStringLiteral("m1"));
        QVERIFY(QFileInfo::exists(overridesPath()));
        QCOMPARE(QJsonDocument::fromJson(readFile(overridesPath())).object(), QJsonObject());
        QVERIFY(waitForLoad(state));
        QVERIFY(!state.backendError());
    }

    // Three ways for the file to be unusable as a whole: cut off in the middle, valid JSON but
    // with an array at the top, and a byte that cannot occur in UTF-8.
    void damagedFileIsKept_data()
    {
        QTest::addColumn<QByteArray>("damaged");
        QTest::newRow("not JSON") << QByteArray("{\"m1\": {\"title\": \"Half");
        QTest::newRow("an array") << QByteArray(R"([{"m1": {"title": "Heat"}}])");
        QTest::newRow("not UTF-8") << QByteArray("{\"m1\": {\"title\": \"\xff\"}}");
    }

    void damagedFileIsKept()
    {
        QFETCH(QByteArray, damaged);
        writeTwoMovies();
        // An older copy already stands at the place where the damaged file is to be kept, and it
        // has to give way to the newer one.
        QVERIFY(writeFile(overridesPath() + QStringLiteral(".damaged"), "an older copy"));
        QVERIFY(writeFile(overridesPath(), damaged));
        AppState state(nullptr, AppState::Startup::manual);
        QVERIFY(AppStateTestAccess::metadataOverrides(state).isEmpty());
        // Saving writes the file anew, so the damaged one is copied first or its texts would be
        // lost. Nothing could be read from it, so the new file holds just the entry saved here.
        state.saveMetadataOverride(QStringLiteral("m2"), QStringLiteral("Ronin"), QStringLiteral("1998"), QString(),
                                   QString(), QString(), QString());
        QCOMPARE(readFile(overridesPath() + QStringLiteral(".damaged")), damaged);
        QCOMPARE(parsedOverrides(readFile(overridesPath())).keys(), QStringList{QStringLiteral("m2")});
        QVERIFY(!state.backendError());
        QVERIFY(waitForLoad(state));
        // A readable file is not copied again.
        state.resetMetadataOverride(QStringLiteral("m2"));
        QCOMPARE(readFile(overridesPath() + QStringLiteral(".damaged")), damaged);
        QVERIFY(waitForLoad(state));
    }

    void unreadableFileIsMovedAside()
    {
        // A folder where the file belongs cannot be read, nor copied; it is moved aside whole.
        QVERIFY(QDir().mkpath(overridesPath() + QStringLiteral("/inside")));
        // A file stands where the folder has to go, and it must be cleared away for the move to
        // succeed.
        QVERIFY(writeFile(overridesPath() + QStringLiteral(".damaged"), "an older copy"));
        AppState state(nullptr, AppState::Startup::manual);
        state.saveMetadataOverride(QStringLiteral("m1"), QStringLiteral("Heat"), {}, {}, {}, {}, {});
        QVERIFY(!state.backendError());
        // The inner folder shows that the folder was moved with its content, not replaced by an
        // empty one.
        QVERIFY(QFileInfo(overridesPath() + QStringLiteral(".damaged/inside")).isDir());
        QCOMPARE(parsedOverrides(readFile(overridesPath())).keys(), QStringList{QStringLiteral("m1")});
        QVERIFY(waitForLoad(state));
    }

    // The prefix depends on the action and not on the cause, so a failed reset is not reported as
    // a failed save.
    void writeFailures_data()
    {
        QTest::addColumn<bool>("save");
        QTest::addColumn<bool>("folderBlocked"); // else the unreadable file cannot be moved aside
        QTest::addColumn<QString>("prefix");
        QTest::newRow("save, no backend folder") << true << true << "Could not save metadata override: ";
        QTest::newRow("reset, no backend folder") << false << true << "Could not reset metadata override: ";
        QTest::newRow("save, unreadable file stuck") << true << false << "Could not save metadata override: ";
        QTest::newRow("reset, unreadable file stuck") << false << false << "Could not reset metadata override: ";
    }

    void writeFailures()
    {
        QFETCH(bool, save);
        QFETCH(bool, folderBlocked);
        QFETCH(QString, prefix);
        if (folderBlocked) {
            // A file where the backend folder belongs.
            QVERIFY(writeFile(backend(), "not a folder"));
        } else {
            // A folder where the file belongs, and one in the way of keeping it.
            QVERIFY(QDir().mkpath(overridesPath() + QStringLiteral("/inside")));
            // This folder is not empty, so it can be neither deleted by a plain remove nor
            // replaced by a rename, and the unreadable one has no place to go.
            QVERIFY(QDir().mkpath(overridesPath() + QStringLiteral(".damaged/older")));
        }
        AppState state(nullptr, AppState::Startup::manual);
        if (save)
            state.saveMetadataOverride(QStringLiteral("m1"), QStringLiteral("Heat"), {}, {}, {}, {}, {});
        else
            state.resetMetadataOverride(QStringLiteral("m1"));
        QVERIFY(state.backendError());
        QVERIFY2(state.backendError()->startsWith(prefix), qPrintable(*state.backendError()));
        // A reason has to follow the prefix; the prefix alone would not tell the user what went
        // wrong.
        QVERIFY(state.backendError()->size() > prefix.size());
        // Nothing was written, so there is nothing to load again.
        QVERIFY(!state.libraryIndexLoadInFlight());
        // What stood in the way must still be there with its content: a write that fails may not
        // destroy it.
        if (folderBlocked) {
            QCOMPARE(readFile(backend()), QByteArray("not a folder"));
        } else {
            QVERIFY(QFileInfo(overridesPath() + QStringLiteral("/inside")).isDir());
            QVERIFY(QFileInfo(overridesPath() + QStringLiteral(".damaged/older")).isDir());
        }
    }

    void successLeavesAnEarlierError()
    {
        AppState state(nullptr, AppState::Startup::manual);
        // This error does not come from the save below, so the success of that save leaves it
        // standing.
        AppStateTestAccess::publish(state.backendError, QStringLiteral("Earlier"));
        state.saveMetadataOverride(QStringLiteral("m1"), QStringLiteral("Heat"), {}, {}, {}, {}, {});
        QCOMPARE(state.backendError(), std::optional(QStringLiteral("Earlier")));
        QVERIFY(waitForLoad(state));
    }

    // --- Search -----------------------------------------------------------------------------

    void search_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QStringList>("found");
        // This is title order, with Die Straße between Amélie and Heat: a blank query gives the
        // list as it is shown.
        const QStringList all = {QStringLiteral("amelie"), QStringLiteral("strasse"), QStringLiteral("heat"),
                                 QStringLiteral("matrix")};
        QTest::newRow("empty") << QString() << all;
        QTest::newRow("white space only") << QStringLiteral(" \t\n ") << all;
        QTest::newRow("title") << QStringLiteral("matrix") << QStringList{QStringLiteral("matrix")};
        QTest::newRow("trimmed, other case") << QStringLiteral("  MANN\n") << QStringList{QStringLiteral("heat")};
        // The fields are joined by single spaces, so the searched text of this movie begins with
        // "the matrix 1999 matrix.1999.mkv", and a query can cross from one field into the next.
        QTest::newRow("title into year") << QStringLiteral("Matrix 1999") << QStringList{QStringLiteral("matrix")};
        QTest::newRow("year into file name") << QStringLiteral("1999 matrix.1999") << QStringList{QStringLiteral("matrix")};
        QTest::newRow("file name only") << QStringLiteral("heat_final") << QStringList{QStringLiteral("heat")};
        QTest::newRow("genre") << QStringLiteral("romance") << QStringList{QStringLiteral("amelie")};
        QTest::newRow("cast") << QStringLiteral("pacino") << QStringList{QStringLiteral("heat")};
        QTest::newRow("description is not searched") << QStringLiteral("Neo wakes") << QStringList();
        QTest::newRow("folder is not searched") << QStringLiteral("/films") << QStringList();
        QTest::newRow("accent") << QStringLiteral("AMÉLIE") << QStringList{QStringLiteral("amelie")};
        QTest::newRow("accent typed decomposed") << QStringLiteral("ame\u0301lie") << QStringList{QStringLiteral("amelie")};
        // The title before the year has its accent, and the file name without one is not followed
        // by the year, so nothing matches.
        QTest::newRow("accent is not ignored") << QStringLiteral("amelie 2001") << QStringList();
        QTest::newRow("sharp s") << QStringLiteral("STRAßE") << QStringList{QStringLiteral("strasse")};
        QTest::newRow("matches nothing") << QStringLiteral("zzz") << QStringList();
        // The NUL belongs to the query and must not end it early: the "a" before it would find
        // movies by itself.
        QTest::newRow("the separator") << QStringLiteral("a\u0000b") << QStringList();
        QTest::newRow("one letter") << QStringLiteral("E") << all;
    }

    void search()
    {
        QFETCH(QString, query);
        QFETCH(QStringList, found);
        // The order of the file is not that of the titles, so the rows that expect more than one
        // movie also show that hits come in the order of the list. Die Straße has no year, genre,
        // director or cast.
        QVERIFY(writeFile(indexPath(), R"({"items": {
            "matrix": {"video": {"title": "The Matrix", "year": 1999, "filename": "matrix.1999.mkv", "genre": "Science Fiction",
                                 "director": "Lana Wachowski", "cast": "Keanu Reeves", "description": "Neo wakes",
                                 "sourceFolder": "/films"}},
            "amelie": {"video": {"title": "Amélie", "year": "2001", "filename": "amelie.mkv", "genre": "Romance",
                                 "director": "Jean-Pierre Jeunet", "cast": "Audrey Tautou"}},
            "heat": {"video": {"title": "Heat", "year": "1995", "filename": "HEAT_final.mp4", "genre": "Crime",
                               "director": "Michael Mann", "cast": "Al Pacino"}},
            "strasse": {"video": {"title": "Die Straße", "filename": "film.mkv"}}}})"));
        AppState state(nullptr, AppState::Startup::manual);
        load(state);
        // searchLibrary() returns positions, which mean something only for the list shown at that
        // moment, so they are turned into ids at once.
        const auto idsOf = [&state](const QList<int> &positions) {
            QStringList list;
            for (const int position : positions)
                list.append(state.libraryMovies().at(position).id);
            return list;
        };
        QCOMPARE(idsOf(state.searchLibrary(query)), found);

        // The same answer for a list that reached the property some other way.
        QList<AppState::LibraryMovie> copy = state.libraryMovies();
        // detach() gives the copy storage of its own. The published list then holds equal movies
        // but is not the one that the load put there, so the search cannot depend on having seen
        // it loaded.
        copy.detach();
        AppStateTestAccess::publish(state.libraryMovies, copy);
        QCOMPARE(idsOf(state.searchLibrary(query)), found);
    }

    void searchAgreesWithQtsCaseInsensitiveContains()
    {
        // The generated texts are plain ASCII, where Qt's case-insensitive contains() and a search
        // over folded text must agree, so it can serve as a second yardstick.
        QVERIFY(writeFile(indexPath(), largeIndex(500)));
        AppState state(nullptr, AppState::Startup::manual);
        load(state);
        // Some of these cross from the title into the year or aim on into the file name. The one
        // with a quote finds nothing, since the quote stands around the title in the JSON and not
        // in the title itself.
        const QStringList queries = {QStringLiteral("the 1"), QStringLiteral("STORY\" "), QStringLiteral("y 19"),
                                     QStringLiteral("mkv"), QStringLiteral("movie-4"), QStringLiteral("A 4"),
                                     QStringLiteral("1 story 1950 movie")};
        for (const QString &query : queries) {
            QList<int> expected;
            for (int i = 0; i < state.libraryMovies().size(); ++i) {
                const AppState::LibraryMovie &m = state.libraryMovies().at(i);
                const QString joined = QStringList{m.title, m.year, m.filename, m.genre, m.director, m.cast}.join(u' ');
                if (joined.contains(query.trimmed(), Qt::CaseInsensitive))
                    expected.append(i);
            }
            QCOMPARE(state.searchLibrary(query), expected);
        }
    }
    // The load reads each item once, in runs of the file, and moves the movies into title
    // order: the list is the one the index gives item by item, sorted stably by title.
    void loadEqualsTheIndexSortedByTitle()
    {
        const QByteArray bytes = describedIndex(5000);
        QVERIFY(writeFile(indexPath(), bytes));
        // One title moves to the far end of the alphabet and one is blanked, so the list comes out
        // right only if the overrides are applied before sorting.
        QVERIFY(writeFile(overridesPath(), R"({"m00012": {"title": "Zorro"}, "m04001": {"title": ""}})"));
        AppState state(nullptr, AppState::Startup::manual);
        load(state);

        const std::optional<ondrel::formats::LibraryIndex> index = ondrel::formats::parseLibraryIndex(
            bytes, ondrel::formats::parseMetadataOverrides(readFile(overridesPath())).value());
        QVERIFY(index);
        QList<AppState::LibraryMovie> expected = index->movies;
        QCollator collator(QLocale(QLocale::English, QLocale::UnitedStates));
        collator.setCaseSensitivity(Qt::CaseInsensitive);
        // Empty titles come first. Two of them count as equal, as the test gives false both ways
        // round, so stable_sort gets a consistent order and leaves them as they stood in the
        // index.
        std::stable_sort(expected.begin(), expected.end(), [&collator](const auto &a, const auto &b) {
            if (a.title.isEmpty() || b.title.isEmpty())
                return a.title.isEmpty() && !b.title.isEmpty();
            return collator.compare(a.title, b.title) < 0;
        });
        // 5000 / 7 is 714 in integers, the number of items that are no movie, so 4286 remain. A
        // run of the file that was lost or read twice would show here, before the long comparison.
        QCOMPARE(state.libraryMovies().size(), 5000 - 5000 / 7);
        QCOMPARE(state.libraryMovies(), expected);
    }

    // Whatever is typed, the hits are those of a plain contains() over each movie's searched
    // fields, joined, composed and case-folded, in the list's order.
    void searchEqualsContainsOverFoldedText_data()
    {
        QTest::addColumn<QString>("query");
        // The queries include blank ones, single letters, both forms of an accent and texts that
        // cross fields. "zebra" stands only in the descriptions and "/films" only in the folder,
        // so these two must find nothing.
        for (const QString &query :
             {QString(), QStringLiteral("   "), QStringLiteral("a"), QStringLiteral("É"), QStringLiteral("東"),
              QStringLiteral("the"), QStringLiteral("NIGHT"), QStringLiteral("amélie"), QStringLiteral("AME\u0301LIE"),
              QStringLiteral("straße"), QStringLiteral("STRASSE"), QStringLiteral("東京物語"), QStringLiteral("сталкер"),
              QStringLiteral("ångström"), QStringLiteral("ǆemal"), QStringLiteral("i̇stanbul"), QStringLiteral("İstanbul"),
              QStringLiteral("river 1987"), QStringLiteral("film-4999.mkv"), QStringLiteral("comédie anna"),
              QStringLiteral("黒澤 明, élodie"), QStringLiteral("zebra"), QStringLiteral("/films"), QStringLiteral("zzzz"),
              QStringLiteral("a\u0000b")}) {
            // A row name is passed as a C string, so the NUL has to be spelled out or the name
            // would end after the "a". The empty query gets a name that can be seen.
            const QString name = query.isEmpty() ? QStringLiteral("empty") : QString(query).replace(QChar(0), QStringLiteral("\\0"));
            QTest::newRow(qPrintable(name)) << query;
        }
    }

    void searchEqualsContainsOverFoldedText()
    {
        QFETCH(QString, query);
        QVERIFY(writeFile(indexPath(), describedIndex(5000)));
        AppState state(nullptr, AppState::Startup::manual);
        load(state);
        // Positions are compared in order, so a missing, an extra and a misplaced hit all make
        // this fail.
        QCOMPARE(state.searchLibrary(query), plainSearch(state, query));
    }

    // Fields that begin or end with a combining mark, or are empty: the text is folded a field at
    // a time, which must give what folding the joined text gives, across the spaces too.
    void searchAcrossFieldsWithCombiningMarks()
    {
        // The four texts go into title, file name, genre and director, and the cast joins the
        // second and third. The first file name begins with a combining acute: in the joined text
        // it follows a space, with which it does not compose, so it must not end up on the e of
        // Cafe.
        const QStringList fields[] = {
            {QStringLiteral("Cafe"), QStringLiteral("\u0301clair"), QStringLiteral("E\u0301"), QString()},
            {QStringLiteral("A\u030A"), QString(), QStringLiteral("\u0327C"), QStringLiteral("o\u0308 ")},
            {QString(), QStringLiteral("\u0301"), QStringLiteral("ﬁlm"), QStringLiteral("Σ\u0301")}};
        QJsonObject items;
        int i = 0;
        for (const QStringList &f : fields) {
            // No year is given, so two spaces stand between title and file name in the searched
            // text.
            items.insert(QStringLiteral("c%1").arg(i++),
                         QJsonObject{{QStringLiteral("video"),
                                      QJsonObject{{QStringLiteral("title"), f[0]}, {QStringLiteral("filename"), f[1]},
                                                  {QStringLiteral("genre"), f[2]}, {QStringLiteral("director"), f[3]},
                                                  {QStringLiteral("cast"), f[1] + f[2]}}}});
        }
        QVERIFY(writeFile(indexPath(), QJsonDocument(QJsonObject{{QStringLiteral("items"), items}}).toJson()));
        AppState state(nullptr, AppState::Startup::manual);
        load(state);
        QCOMPARE(state.libraryMovies().size(), 3);
        qsizetype hits = 0;
        for (const QString &query : {QStringLiteral("cafe \u0301"), QStringLiteral("\u0301clair é"), QStringLiteral("é"),
                                     QStringLiteral("å  \u0327c"), QStringLiteral("ö"), QStringLiteral("\u0301 film"),
                                     QStringLiteral("ς"), QStringLiteral("σ\u0301"), QStringLiteral("ά")}) {
            const QList<int> expected = plainSearch(state, query);
            // Counts the expected hits, so the test cannot pass with both searches finding
            // nothing. The query é, for one, finds the first movie, whose genre is E with a
            // combining acute.
            hits += expected.size();
            QCOMPARE(state.searchLibrary(query), expected);
        }
        QVERIFY(hits > 0);
    }
};

// The class has Q_OBJECT and is defined in a source file, so the output of moc is included below
// it, under the name of this file; without it the class would not link.
ONDREL_TEST_MAIN(TestLibraryLoading)
#include "tst_LibraryLoading.moc"
