/*
 * Tests the diagnostics side of AppState against real files in a temporary folder: the log tail,
 * the cache size, the combined report, clearing the cache and showing folders in the file manager.
 * A test fills the backend folder, publishes state through AppStateTestAccess, calls an AppState
 * method and compares what the getters then return. refreshDiagnostics gathers on another thread
 * and its result arrives through this thread's event loop, so tests either poll with QTRY_COMPARE
 * or drain the pool with settleDiagnosticsRuns. The temporary folder and the fake desktop last for
 * the whole class, while the data folder is new for each test row.
 */
#include "models/AppState.h"
#include "platform/FileSizes.h"
#include "models/DiagnosticsGathering.h"
#include "platform/Background.h"
#include "platform/Paths.h"
#include "support/AppStateTestAccess.h"
#include "support/FakeDesktop.h"
#include "support/PeakMemory.h"
#include "support/TestEnvironment.h"
#include "support/TestHelpers.h"

#include <QScopeGuard>
#include <QSemaphore>
#include <QThreadPool>

#include <sys/stat.h>

using ondrel::AppState;
using ondrel::AppStateTestAccess;
using ondrel::LibraryMovie;
using ondrel::test::writeFile;
using ondrel::platform::Paths;

namespace {

// "line 1\n" … "line N\n".
QByteArray numberedLines(int first, int last, const QByteArray &padding = {})
{
    // Both ends are included, so (22, 100) gives 79 lines. The last line ends in a newline too,
    // which matters wherever a tail is counted in lines.
    QByteArray text;
    for (int line = first; line <= last; ++line)
        text += "line " + QByteArray::number(line) + padding + '\n';
    return text;
}

LibraryMovie movie(const QString &id, const QString &title, const QString &year)
{
    // The source path, director and description stay empty. A movie used as it comes from here
    // therefore counts as unavailable and as having incomplete metadata.
    LibraryMovie result;
    result.id = id;
    result.title = title;
    result.year = year;
    result.filename = title + QStringLiteral(".mkv");
    return result;
}

// Runs what the pool still holds, then lets finished runs publish.
void settleDiagnosticsRuns()
{
    // The order matters: waitForDone blocks this thread, so a result queued for it is delivered
    // only by the event calls that follow.
    ondrel::platform::utilityPool()->waitForDone();
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
}

} // namespace

// Qt Test finds the private slots by name: init runs before each test function and again before
// each of its data rows, and a slot ending in _data fills the table that its namesake fetches
// from.
class TestDiagnostics : public QObject {
    Q_OBJECT

    QTemporaryDir m_root;
    // Set by init, so backend() gives a usable path only from then on.
    QString m_data;
    int m_round = 0;
    ondrel::test::FakeDesktop m_desktop;

    QString backend() const { return m_data + QStringLiteral("/Backend"); }
    QString file(const QString &name) const { return m_root.filePath(name); }

private slots:
    void init()
    {
        // The counter goes up before it is used, giving data-1, data-2 and so on under one root.
        // Files left by an earlier row are thus out of sight of the next.
        m_data = m_root.filePath(QStringLiteral("data-%1/Ondrel").arg(++m_round));
        Paths::setDataFolderOverride(m_data);
        // Only the Backend folder is made. Its cache folder is missing until a test writes into
        // it, and some tests rely on that.
        QDir().mkpath(backend());
    }

    void initTestCase() { m_desktop.start(); }

    void cleanupTestCase()
    {
        m_desktop.stop();
        // The override is process-wide state, so it is cleared before m_root, which it points
        // into, goes away.
        Paths::setDataFolderOverride({});
    }

    void logFileTailReadsOnlyTheEnd_data()
    {
        QTest::addColumn<QByteArray>("content");  // none: the file is missing
        QTest::addColumn<QString>("tail");

        // The comparison is with an optional that holds an empty string: a missing file has an
        // empty tail, which is different from having no tail at all.
        QTest::newRow("missing") << QByteArray() << QString();
        // The tail is 80 pieces split at newlines, and the empty piece after the final newline is
        // one of them. That leaves 79 visible lines, 22 to 100.
        QTest::newRow("100 lines") << numberedLines(1, 100) << QString::fromLatin1(numberedLines(22, 100));
        // 40 KB lines: only six fit the window, and the one it cuts is left out.
        const QByteArray longPadding(40 * 1024, 'x');
        QTest::newRow("long lines past the window")
            << numberedLines(1, 20, longPadding) << QString::fromLatin1(numberedLines(15, 20, longPadding));
        // Far more than the window: the window begins mid-line, the last 80 lines are whole.
        QTest::newRow("larger than the window")
            << numberedLines(1, 60'000) << QString::fromLatin1(numberedLines(59'922, 60'000));
        // The byte 0xC3 opens a two-byte UTF-8 sequence, but a space follows it, so it cannot be
        // decoded. The text around it must survive.
        QTest::newRow("stray byte shown as a replacement")
            << QByteArray("encoder \xc3 failed\n") << QStringLiteral("encoder \uFFFD failed\n");
        // Lines of 64 KB: the window holds the last four exactly, the first of them whole.
        QByteArray blocks;
        // Padding to 65,535 characters plus the newline makes each block exactly 65,536 bytes.
        for (int line = 1; line <= 6; ++line)
            blocks += QByteArray("block ").append(QByteArray::number(line)).leftJustified(65535, '.') + '\n';
        // The six blocks are 393,216 bytes; less the window of 262,144, reading starts at byte
        // 131,072, the first byte of block 3. A reader that drops its first line without checking
        // what precedes it would lose that whole block.
        QTest::newRow("window starting at a line start") << blocks << QString::fromLatin1(blocks.mid(2 * 65536));
    }

    void logFileTailReadsOnlyTheEnd()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, tail);
        // The row's tag is part of the name, so each row has its own file and the "missing" row
        // finds none.
        const QString path = file(QStringLiteral("log-%1.log").arg(QTest::currentDataTag()));
        if (!content.isEmpty())
            writeFile(path, content);
        QCOMPARE(ondrel::logFileTail(path), std::optional<QString>(tail));
    }

    void cacheSizeCountsEveryEntry()
    {
        // A folder that does not exist counts as zero bytes, not as an error.
        QCOMPARE(ondrel::platform::directorySize(file(QStringLiteral("no such folder"))), quint64(0));
        const QString cache = file(QStringLiteral("cache"));
        writeFile(cache + QStringLiteral("/library.json"), QByteArray(1000, '{'));
        writeFile(cache + QStringLiteral("/artwork/a.jpg"), QByteArray(2500, 'j'));
        // A folder entry has a size of its own that depends on the file system, so it is measured
        // here and not written as a number.
        const quint64 folders = quint64(QFileInfo(cache + QStringLiteral("/artwork")).size());
        // The two files give 1000 + 2500 bytes, to which the nested artwork folder's own entry is
        // added. The cache folder itself is not counted.
        QCOMPARE(ondrel::platform::directorySize(cache), 3500 + folders);
    }

    void refreshPublishesEverythingTogether()
    {
        AppState state(nullptr, AppState::Startup::manual);
        const QDateTime now = QDateTime::fromSecsSinceEpoch(1'700'000'000, Qt::UTC);
        // With the clock fixed, the session below, last seen at 1699999990, is always ten seconds
        // old and still counts as active.
        AppStateTestAccess::setNow(state, now);
        writeFile(backend() + QStringLiteral("/cache/library.json"), QByteArray(1'500'000, ' '));
        writeFile(backend() + QStringLiteral("/cache/artwork/m1.jpg"), "jpeg");
        writeFile(backend() + QStringLiteral("/ondrel-caddy.log"), "gateway started\n");
        writeFile(backend() + QStringLiteral("/transcode-status.json"), R"({"active": 1, "quality": "medium"})");
        writeFile(backend() + QStringLiteral("/activity-status.json"),
                  R"({"sessions": [{"username": "ana", "ip": "10.0.0.5", "lastSeen": 1699999990, "state": "Watching"}]})");
        // This movie has its file, its poster m1.jpg and full metadata. The second one, made by
        // movie() alone, lacks all three and differs in title only by case, so it accounts for
        // each of the four issues.
        LibraryMovie heat = movie(QStringLiteral("m1"), QStringLiteral("Heat"), QStringLiteral("1995"));
        heat.sourcePath = file(QStringLiteral("Heat.mkv"));
        heat.director = QStringLiteral("Michael Mann");
        heat.description = QStringLiteral("A heist.");
        writeFile(heat.sourcePath, "video");
        AppStateTestAccess::publish(state.libraryMovies,
                                    QList<LibraryMovie>{heat, movie(QStringLiteral("m2"), QStringLiteral("HEAT"), QStringLiteral("1995"))});

        state.refreshDiagnostics();
        // The run works on its own copy: a list loaded meanwhile is not what it checks.
        AppStateTestAccess::publish(state.libraryMovies, QList<LibraryMovie>{});
        // Waiting for this one value is enough: the plain comparisons below hold only if the whole
        // report is published in one step.
        QTRY_COMPARE(state.libraryHealthSummary(), QStringLiteral("4 areas need attention"));

        // The four bytes of the poster and the small artwork folder entry are counted as well, but
        // disappear in rounding to one decimal, 1.5 MB.
        QCOMPARE(state.cacheSizeText(), QLocale().formattedDataSize(1'500'000, 1, QLocale::DataSizeSIFormat));
        QCOMPARE(state.diagnosticsLogText(), QStringLiteral("gateway started\n"));
        QCOMPARE(state.activeTranscodeText(), QStringLiteral("1 active · Medium"));
        QCOMPARE(state.activeViewerSessions().size(), 1);
        QCOMPARE(state.activeViewerSessions().first().state, QStringLiteral("Watching"));
        QCOMPARE(state.libraryHealthIssues(),
                 (QStringList{"1 indexed movie file is currently unavailable", "1 possible duplicate title/year entry",
                              "1 movie has no cached poster", "1 movie has incomplete year/director/description metadata"}));
        // The title shown is that of the first movie, while both file names are listed, in library
        // order.
        QCOMPARE(state.libraryDuplicateDetails(), QStringList{"Heat (1995) — Heat.mkv, HEAT.mkv"});

        // Every value is replaced on the next run, back to the neutral ones when inputs go.
        QDir(backend()).removeRecursively();
        // The library has been empty since the publish above, so this run has neither files nor
        // movies to report on.
        state.refreshDiagnostics();
        QTRY_COMPARE(state.libraryHealthSummary(), QStringLiteral("Library looks healthy"));
        QCOMPARE(state.cacheSizeText(), QLocale().formattedDataSize(0, 0, QLocale::DataSizeSIFormat));
        QCOMPARE(state.diagnosticsLogText(), QStringLiteral("No recent log output."));
        QCOMPARE(state.activeTranscodeText(), QStringLiteral("Idle"));
        QVERIFY(state.activeViewerSessions().isEmpty());
        QVERIFY(state.libraryHealthIssues().isEmpty());
        QVERIFY(state.libraryDuplicateDetails().isEmpty());
    }

    void slowOlderRunNeverOverwritesANewerOne()
    {
        AppState state(nullptr, AppState::Startup::manual);
        const QString log = backend() + QStringLiteral("/ondrel-server.log");
        writeFile(log, "older\n");

        // The first run reads its files, then waits until the test lets it go on (at the latest
        // when the test ends, should a check fail before).
        const auto firstRunRead = std::make_shared<QSemaphore>();
        // The semaphores are shared pointers captured by value, so a run that is still waiting
        // keeps them alive even after this function has returned.
        const auto firstRunMayFinish = std::make_shared<QSemaphore>();
        // Declared after state and so destroyed before it: the blocked run is let go before
        // AppState's destructor starts. After a passing test this is a second release, which
        // nobody waits for.
        const auto letGo = qScopeGuard([firstRunMayFinish] { firstRunMayFinish->release(); });
        AppStateTestAccess::setDiagnosticsGathering(state, [firstRunRead, firstRunMayFinish](
                                                               const ondrel::DiagnosticsInputs &inputs) {
            // Gathering comes before the signal, so once the test sees firstRunRead, this report
            // already holds "older".
            ondrel::DiagnosticsReport report = ondrel::gatherDiagnostics(inputs);
            firstRunRead->release();
            firstRunMayFinish->acquire();
            return report;
        });
        state.refreshDiagnostics();
        // Only the run already started is held back; the next one gathers in the ordinary way.
        AppStateTestAccess::setDiagnosticsGathering(state, ondrel::gatherDiagnostics);
        // This blocks without running events, so the first run has to read on another thread.
        // Writing "newer" before this point could let that run read the new text and make the test
        // meaningless.
        QVERIFY(firstRunRead->tryAcquire(1, 10'000));

        writeFile(log, "newer\n");
        state.refreshDiagnostics();
        // The first run is still waiting here, so the second must be able to run beside it and
        // publish ahead of it.
        QTRY_COMPARE(state.diagnosticsLogText(), QStringLiteral("newer\n"));

        firstRunMayFinish->release();
        // Without this the check below could pass merely because the older report had not arrived
        // yet.
        settleDiagnosticsRuns();
        QCOMPARE(state.diagnosticsLogText(), QStringLiteral("newer\n"));

        // A run started after that one is shown as usual.
        writeFile(log, "newest\n");
        state.refreshDiagnostics();
        QTRY_COMPARE(state.diagnosticsLogText(), QStringLiteral("newest\n"));
    }

    // The backend's files are read as regular files of a bounded size only: a named pipe is not
    // waited on, and a status file past its limit is not read. What such a file feeds stays as it
    // was shown; the other files are read as usual. A large log is read from its end.
    void refusedFilesLeaveWhatIsShown_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("hostile");  // "pipe" or "large"
        QTest::addColumn<bool>("kept");

        const QStringList names{"ondrel-server.log", "ondrel-caddy.log", "transcode-status.json", "activity-status.json"};
        for (const QString &name : names) {
            // The last column says whether the item fed by this file keeps its first-round value.
            // A pipe is refused under each of the four names.
            QTest::addRow("named pipe at %s", qPrintable(name)) << name << QStringLiteral("pipe") << true;
            // Size alone does not refuse a log, since its end can still be read, so kept is false
            // for the two logs and true for the two status files.
            QTest::addRow("large %s", qPrintable(name)) << name << QStringLiteral("large") << !name.endsWith(".log");
        }
    }

    void refusedFilesLeaveWhatIsShown()
    {
        QFETCH(QString, name);
        QFETCH(QString, hostile);
        QFETCH(bool, kept);

        const QDateTime now = QDateTime::fromSecsSinceEpoch(1'700'000'000, Qt::UTC);
        const auto session = [](const char *user) {
            return "{\"username\": \"" + QByteArray(user) + "\", \"ip\": \"10.0.0.5\", \"lastSeen\": 1699999990}";
        };
        // Two rounds of ordinary files; the second sees one of them replaced.
        const QMap<QString, QByteArray> first{
            {"ondrel-server.log", "server one\n"},
            {"ondrel-caddy.log", "gateway one\n"},
            {"transcode-status.json", R"({"active": 1, "quality": "low"})"},
            {"activity-status.json", R"({"sessions": [)" + session("ana") + "]}"},
        };
        const QMap<QString, QByteArray> second{
            {"ondrel-server.log", "server two\n"},
            {"ondrel-caddy.log", "gateway two\n"},
            {"transcode-status.json", R"({"active": 2, "quality": "high"})"},
            {"activity-status.json", R"({"sessions": [)" + session("bo") + "]}"},
        };
        // Reduces the state to three strings: both logs joined, the transcode line and the viewer
        // names. The index chosen for item below depends on this order.
        const auto shown = [](AppState &state) {
            QStringList users;
            for (const ondrel::ActiveViewerSession &viewer : state.activeViewerSessions())
                users << viewer.username;
            return QStringList{state.diagnosticsLogText(), state.activeTranscodeText(), users.join(u',')};
        };
        // Each log ends in its own newline and two more separate them, hence three in a row.
        const QStringList firstShown{"server one\n\n\ngateway one\n", "1 active · Low", "ana"};
        const QStringList secondShown{"server two\n\n\ngateway two\n", "2 active · High", "bo"};

        AppState state(nullptr, AppState::Startup::manual);
        AppStateTestAccess::setNow(state, now);
        for (auto file = first.begin(); file != first.end(); ++file)
            writeFile(backend() + u'/' + file.key(), file.value());
        state.refreshDiagnostics();
        // The first round must be on show before any file is replaced, otherwise there would be no
        // earlier value to keep.
        QTRY_COMPARE(shown(state), firstShown);

        for (auto file = second.begin(); file != second.end(); ++file)
            writeFile(backend() + u'/' + file.key(), file.value());
        const QString path = backend() + u'/' + name;
        // mkfifo fails if the name exists, so the ordinary file of the second round is removed
        // first.
        QFile::remove(path);
        if (hostile == QLatin1StringView("pipe")) {
            // Nobody opens the writing end, so a plain blocking open for reading would never
            // return.
            QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        } else if (name.endsWith(QLatin1StringView(".log"))) {
            // A gigabyte of nothing, then the round's line: only the end is read.
            writeFile(path, {});
            QFile log(path);
            QVERIFY(log.open(QIODevice::ReadWrite));
            // Growing the file this way leaves a run of zero bytes without writing a gigabyte of
            // data.
            QVERIFY(log.resize(qint64(1) << 30));
            QVERIFY(log.seek(log.size()));
            // The leading newline ends the run of zeros. The window begins inside that run, so the
            // cut line is dropped and just the round's line remains.
            log.write("\n" + second.value(name));
        } else {
            // The round's file, padded with spaces to a little past the largest the backend writes.
            const qint64 limit = name.startsWith(QLatin1StringView("transcode")) ? (qint64(1) << 20) : (qint64(4) << 20);
            // Comes to exactly limit + 1 bytes. Trailing spaces keep the JSON valid, so size is
            // the only ground for refusing it.
            writeFile(path, second.value(name) + QByteArray(limit + 1 - second.value(name).size(), ' '));
        }

        // Begins after the files are written, so that the run is measured and not the building of
        // the padded content.
        ondrel::test::PeakMemoryRise memory;
        state.refreshDiagnostics();
        // Polling would not do for the items that are kept: they already show the expected value
        // before the run has finished.
        settleDiagnosticsRuns();
        const int item = name.endsWith(QLatin1StringView(".log")) ? 0 : name.startsWith(QLatin1StringView("transcode")) ? 1 : 2;
        QStringList expected = secondShown;
        // A refused log keeps the whole joined text, so the other log's new line is not shown
        // either, although that file was readable.
        if (kept)
            expected[item] = firstShown[item];
        QCOMPARE(shown(state), expected);
        // Reading the gigabyte log whole would raise the peak by about 1024 MiB, far over this
        // bound. Where memory cannot be measured, the check is left out.
        if (memory.isMeasuring())
            QCOMPARE_LT(memory.riseMiB(), 64);
    }

    void clearAndRebuildCacheEmptiesTheCacheAndStartsAgain_data()
    {
        QTest::addColumn<bool>("cacheExists");
        QTest::newRow("cache with an index and posters") << true;
        QTest::newRow("cache folder missing") << false;
    }

    void clearAndRebuildCacheEmptiesTheCacheAndStartsAgain()
    {
        QFETCH(bool, cacheExists);
        AppState state(nullptr, AppState::Startup::manual);
        const QString cache = backend() + QStringLiteral("/cache");
        const QString movieFile = file(QStringLiteral("kept/Heat.mkv"));
        writeFile(movieFile, "video");
        if (cacheExists) {
            writeFile(cache + QStringLiteral("/library.json"), "{}");
            writeFile(cache + QStringLiteral("/artwork/m1.jpg"), "jpeg");
        }
        LibraryMovie heat = movie(QStringLiteral("m1"), QStringLiteral("Heat"), QStringLiteral("1995"));
        heat.sourcePath = movieFile;
        // A library and a scan date are published first, so that finding them empty afterwards
        // shows they were reset.
        AppStateTestAccess::publish(state.libraryMovies, QList<LibraryMovie>{heat});
        AppStateTestAccess::publish(state.lastLibraryScanDate, QDateTime::currentDateTimeUtc());

        state.clearAndRebuildCache();

        // Checked without waiting, so the folder must be emptied, or created in the row where it
        // was missing, before clearAndRebuildCache returns.
        QVERIFY(QFileInfo(cache).isDir());
        QCOMPARE(QDir(cache).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());
        // The movie lies outside the cache folder; only the index and the posters may go.
        QVERIFY(QFileInfo::exists(movieFile));
        QVERIFY(state.libraryMovies().isEmpty());
        QVERIFY(!state.lastLibraryScanDate());
        QVERIFY(!state.lastLibraryIndexModificationDate());
        QVERIFY(!state.lastLibraryIndexSize());
        QCOMPARE(state.diagnosticsMessage(),
                 std::optional<QString>("Library cache cleared. Ondrel is rebuilding it from your movie folders."));
        // No movie folder is chosen, so the start that follows asks for one.
        QCOMPARE(state.backendStatusText(), QStringLiteral("Choose a movie folder first"));
        // Lets pool work finish while state still exists.
        settleDiagnosticsRuns();
    }

    void revealShowsTheFolderInTheFileManager_data()
    {
        QTest::addColumn<bool>("cache");
        QTest::addColumn<QString>("subPath");
        QTest::newRow("server folder") << false << QString();
        QTest::newRow("cache folder") << true << QStringLiteral("/cache");
    }

    void revealShowsTheFolderInTheFileManager()
    {
        QFETCH(bool, cache);
        QFETCH(QString, subPath);
        m_desktop.setFileManagerPresent(true);
        AppState state(nullptr, AppState::Startup::manual);
        // The cache folder does not exist here: the request goes out all the same.
        cache ? state.revealCacheFolder() : state.revealBackendFolder();
        // The request arrives over the event loop, hence the polling. The address is compared in
        // fully encoded form, as a file URL and not as a plain path.
        QTRY_COMPARE(m_desktop.fileManager.shownUris,
                     QStringList{QUrl::fromLocalFile(backend() + subPath).toString(QUrl::FullyEncoded)});
    }
};

ONDREL_TEST_MAIN(TestDiagnostics)
#include "tst_Diagnostics.moc"
