/*
 * Checks how AppState manages its movie folders, follows the scan status file, notices drives that
 * come and go, and sends rescan and cancel commands. init gives a test its own data, resource and
 * movie folders under one temporary root and installs a shell script in place of Python. A test
 * then sets the starting properties through AppStateTestAccess, calls an operation, and compares
 * the properties, stored settings, JSON configuration and logged commands. Commands run on a
 * thread pool, so a test drains the pool before it checks what was sent.
 */
#include "models/AppState.h"
#include "models/SettingsKeys.h"
#include "platform/Background.h"
#include "platform/Paths.h"
#include "support/AppStateTestAccess.h"
#include "support/PeakMemory.h"
#include "support/TestEnvironment.h"
#include "support/TestHelpers.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QSignalSpy>
#include <QThreadPool>

using ondrel::test::readFile;
using ondrel::test::writeFile;

using ondrel::AppState;
using ondrel::AppStateTestAccess;
using ondrel::FolderAvailability;
using ondrel::platform::Paths;
namespace keys = ondrel::keys;

namespace {

// Used twice: as the message expected after a drive returns, and as a caller's reason in
// rescanReplies, where it must show up only if the command was accepted.
const QString driveBack = QStringLiteral("A library drive became available again.");

// Every management command sent so far has run to its end.
void waitForCommands()
{
    // An idle pool proves that the commands ran, not that the state has taken in their replies.
    // Tests that check the reply's effect go on with a QTRY macro, which keeps the event loop
    // turning.
    ondrel::platform::utilityPool()->waitForDone();
}

} // namespace

// The folder operations run against a stand-in private Python that records the management
// requests it receives and gives a fixed reply. A start of the server ends at once in "Could not
// update backend": the bundled backend is newer, and its version marker cannot be written.
class TestMovieFolders : public QObject {
    Q_OBJECT

    QTemporaryDir m_root;
    // Data folder of the current round, set by init; backend() is derived from it and so means
    // nothing before init has run.
    QString m_data;
    QString m_requests;
    // Raised by init for each test function and each data row, which keeps the files of one row
    // out of the next although all rows share m_root.
    int m_round = 0;

    // The round is filled in before the name is appended, so a percent sign in the name is left
    // alone. In round 3, folder("a") gives movies-3/a below the root. Only the movies-3 part
    // exists; a test that needs the folder itself has to create it.
    QString folder(const QString &name) const { return m_root.filePath(QStringLiteral("movies-%1/").arg(m_round) + name); }
    QString backend() const { return m_data + QStringLiteral("/Backend"); }

    // Installs the script that answers the next commands. The reply sits between single quotes as
    // an argument of printf '%s', so percent signs and backslashes in the JSON come out unchanged,
    // but a single quote in it would end the shell string. The script reads one line, appends it
    // to the log and prints the reply without a newline.
    void replyWith(const QByteArray &reply)
    {
        const QString python = AppState::pythonPath();
        writeFile(python, "#!/bin/sh\nread request\nprintf '%s\\n' \"$request\" >> '" + QFile::encodeName(m_requests)
                              + "'\nprintf '%s' '" + reply + "'\n");
        // Without the execute bit the script could not be started as a program, and the commands
        // would fail before they reached the log.
        QFile::setPermissions(python, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    // Returns the "command" value of each logged line, in the order of arrival. A line that is not
    // a JSON object still adds an entry, an empty string, so a garbled request makes the
    // comparison fail instead of vanishing.
    QStringList requests() const
    {
        QStringList commands;
        // The log ends with a newline, so splitting it leaves an empty last piece that must be
        // skipped.
        for (const QByteArray &line : readFile(m_requests).split('\n')) {
            if (!line.isEmpty())
                commands << QJsonDocument::fromJson(line).object().value("command").toString();
        }
        return commands;
    }

    // A missing or malformed configuration also reads as an empty array, because Qt's JSON
    // accessors fall back to empty values. A test that needs to know whether the file exists has
    // to ask for the file itself.
    QJsonArray configuredFolders() const
    {
        const QByteArray config = readFile(backend() + QStringLiteral("/fassino-config.json"));
        return QJsonDocument::fromJson(config).object().value("videoFolders").toArray();
    }

    // Only replaces the file. The tests call refreshScanProgress afterwards to have the state read
    // it.
    void writeScanStatus(const QByteArray &json) { writeFile(backend() + QStringLiteral("/cache/scan-status.json"), json); }

private slots:
    // Order matters here: the round number comes first because the paths contain it, and both
    // overrides must be in place before replyWith asks AppState where Python is. The directory
    // created under the version marker's name has a child, so no file can be written or moved into
    // its place, and that is what makes each server start end early.
    void init()
    {
        ++m_round;
        m_data = m_root.filePath(QStringLiteral("data-%1/Ondrel").arg(m_round));
        m_requests = m_root.filePath(QStringLiteral("requests-%1").arg(m_round));
        const QString resources = m_root.filePath(QStringLiteral("resources-%1").arg(m_round));
        writeFile(resources + QStringLiteral("/BackendResources/VERSION.txt"), "newer");
        QDir().mkpath(m_root.filePath(QStringLiteral("movies-%1").arg(m_round)));
        Paths::setDataFolderOverride(m_data);
        Paths::setResourcesFolderOverride(resources);
        // Management commands run in the backend folder.
        QDir().mkpath(backend() + QStringLiteral("/.ondrel-bundled-version/in-the-way"));
        // The default answer accepts the command. Tests that need a refusal or an odd reply
        // overwrite the script later.
        replyWith(R"({"ok": true})");
    }

    // A command still running at the end of a test would overlap with the next init, which changes
    // the folder overrides.
    void cleanup() { waitForCommands(); }

    // The overrides are set through static functions and would outlast the test object, whose
    // m_root deletes the folders they point to.
    void cleanupTestCase()
    {
        Paths::setDataFolderOverride({});
        Paths::setResourcesFolderOverride({});
    }

    // --- Scan status file ---------------------------------------------------------------

    void scanStatusFollowsTheFile()
    {
        AppState state(nullptr, AppState::Startup::manual);
        // The fixed clock stands 100 seconds after the startedAt of 1000000 used below, so a
        // running scan must report "Elapsed 1m 40s" whatever the real time is.
        AppStateTestAccess::setNow(state, QDateTime::fromSecsSinceEpoch(1'000'100));
        QSignalSpy writes(&state, &AppState::changed);

        // Missing, malformed and non-object files change nothing.
        AppStateTestAccess::refreshScanProgress(state);
        // The refresh above ran with no file at all, as init does not create one. These three are
        // an object cut off in the middle, valid JSON of the wrong kind, and a file without
        // content.
        for (const QByteArray &bad : {QByteArray("{\"scanning\": tr"), QByteArray("[true]"), QByteArray()}) {
            writeScanStatus(bad);
            AppStateTestAccess::refreshScanProgress(state);
        }
        QCOMPARE(writes.count(), 0);

        // A running scan fills in all the scan properties but the completion summary, which stays
        // empty until a scan ends.
        writeScanStatus(R"({"scanning": true, "phase": "processing", "discovered": 40, "processed": 10, "total": 40,)"
                        R"( "currentFile": "/films/Heat.mkv", "startedAt": 1000000, "unavailableRoots": ["/mnt/usb"]})");
        AppStateTestAccess::refreshScanProgress(state);
        QVERIFY(state.isScanning());
        QCOMPARE(state.scanDiscovered(), 40);
        QCOMPARE(state.scanProcessed(), 10);
        QCOMPARE(state.scanTotal(), 40);
        QCOMPARE(state.scanCurrentFile(), QStringLiteral("/films/Heat.mkv"));
        QCOMPARE(state.scanUnavailableRoots(), QStringList{"/mnt/usb"});
        // 10 processed of 40 in total gives 0.25.
        QCOMPARE(state.scanProgress(), 0.25);
        QCOMPARE(state.scanProgressText(), QStringLiteral("Building library… 10 of 40"));
        // While a scan runs, the server line shows the same text as the progress line.
        QCOMPARE(state.backendStatusText(), QStringLiteral("Building library… 10 of 40"));
        QCOMPARE(state.scanElapsedText(), QStringLiteral("Elapsed 1m 40s"));
        QCOMPARE(state.scanCompletionSummary(), QString());

        // Cancelled: the bar stays where it was, the server line too.
        writeScanStatus(R"({"scanning": false, "phase": "cancelled", "processed": 12, "total": 40,)"
                        R"( "startedAt": 1000000, "completedAt": 1000030})");
        AppStateTestAccess::refreshScanProgress(state);
        QVERIFY(!state.isScanning());
        // 12 of 40 would be 0.3. The old 0.25 shows that a cancelled status does not recompute the
        // bar.
        QCOMPARE(state.scanProgress(), 0.25);
        QCOMPARE(state.scanProgressText(), QStringLiteral("Scan cancelled"));
        QCOMPARE(state.scanCompletionSummary(), QStringLiteral("Existing library index kept unchanged."));
        // Once completedAt is present the time is measured up to it: 1000030 less 1000000 is 30
        // seconds, although the clock already stands at 100.
        QCOMPARE(state.scanElapsedText(), QStringLiteral("Elapsed 30s"));
        // This status has no "unavailableRoots", and a missing list clears the earlier one instead
        // of keeping "/mnt/usb".
        QCOMPARE(state.scanUnavailableRoots(), QStringList());
        QCOMPARE(state.backendStatusText(), QStringLiteral("Building library… 10 of 40"));

        // This status has neither "scanning" nor "processed". The flag's absence counts as not
        // scanning, and the bar goes to 1.0 because of the phase, not because of a division.
        writeScanStatus(R"({"phase": "complete", "total": 240, "unchanged": 236, "added": 3, "removed": 1,)"
                        R"( "unavailableRoots": ["/mnt/usb"], "startedAt": 1000000, "completedAt": 1000125})");
        AppStateTestAccess::refreshScanProgress(state);
        QCOMPARE(state.scanProgress(), 1.0);
        QCOMPARE(state.scanProgressText(), QStringLiteral("Scan complete • 240 movies"));
        // The summary joins the counts with the number of unavailable roots; with a single root it
        // reads "1 folder", in the singular.
        QCOMPARE(state.scanCompletionSummary(),
                 QStringLiteral("240 scanned • 236 unchanged • 3 added • 1 removed • 1 folder unavailable"));
        QCOMPARE(state.backendStatusText(), QStringLiteral("Building library… 10 of 40"));

        // Idle: only the counts, the file, the folders, the flag and the elapsed text follow.
        writeScanStatus(R"({"phase": "idle", "total": 7, "currentFile": "x"})");
        // An idle status must not wipe out the result of the last scan. The total drops to 7 while
        // the progress text still speaks of 240 movies, and the elapsed text is emptied because
        // there is no startedAt.
        AppStateTestAccess::refreshScanProgress(state);
        QCOMPARE(state.scanTotal(), 7);
        QCOMPARE(state.scanCurrentFile(), QStringLiteral("x"));
        QCOMPARE(state.scanElapsedText(), QString());
        QCOMPARE(state.scanProgress(), 1.0);
        QCOMPARE(state.scanProgressText(), QStringLiteral("Scan complete • 240 movies"));

        // Absurd numbers are pinned, never converted out of range.
        writeScanStatus(R"({"scanning": true, "phase": "discovering", "discovered": 1e300, "total": -1e300,)"
                        R"( "startedAt": -1e308})");
        // Converting a double that does not fit into an int is undefined in C++, so the values
        // have to be limited first: 1e300 becomes 2147483647, which also appears in the text, and
        // -1e300 becomes the smallest int.
        AppStateTestAccess::refreshScanProgress(state);
        QCOMPARE(state.scanDiscovered(), std::numeric_limits<int>::max());
        QCOMPARE(state.scanTotal(), std::numeric_limits<int>::min());
        QCOMPARE(state.scanProgressText(), QStringLiteral("Discovering movies… 2147483647 found"));
        // Only the start of the text is checked, as the length of time since -1e308 has no
        // meaningful figure.
        QVERIFY(state.scanElapsedText().startsWith(QStringLiteral("Elapsed ")));
    }

    // The file is small by nature: one past a mebibyte is refused unread, as a broken one is.
    void oversizedScanStatusChangesNothing_data()
    {
        QTest::addColumn<QByteArray>("status");
        QTest::addColumn<qint64>("size"); // padded with spaces, or zeros past the status when sparse
        QTest::addColumn<bool>("sparse");
        QTest::addColumn<bool>("applied");
        const QByteArray scanning = R"({"scanning": true, "phase": "processing", "processed": 1, "total": 4})";
        // 1 << 20 is 1048576 bytes. The first two rows lie on either side of the limit, one byte
        // apart, so an off-by-one in the size check shows up.
        constexpr qint64 limit = qint64(1) << 20;
        QTest::newRow("status padded to the limit") << scanning << limit << false << true;
        QTest::newRow("status padded past the limit") << scanning << limit + 1 << false << false;
        // The status comes first and resize adds the rest as a hole, so the file takes hardly any
        // disk space but would cost a gigabyte of memory if it were read whole.
        QTest::newRow("a gigabyte") << scanning << (qint64(1) << 30) << true << false;
        // The empty status is what tells the test function to create a pipe; the size plays no
        // part in this row.
        QTest::newRow("a pipe") << QByteArray() << qint64(0) << false << false;
    }

    // Runs one refresh against a file of the given size or kind and checks both the effect and the
    // memory used. The accepted row proves that the same status works when it is small enough, so
    // the refusals are due to size alone.
    void oversizedScanStatusChangesNothing()
    {
        QFETCH(QByteArray, status);
        QFETCH(qint64, size);
        QFETCH(bool, sparse);
        QFETCH(bool, applied);
        const QString path = backend() + QStringLiteral("/cache/scan-status.json");
        if (status.isEmpty()) {
            // Opening a pipe nobody writes to would wait for ever.
            QDir().mkpath(QFileInfo(path).path());
            // The refresh has to see from the file's type that it is no regular file. The test
            // would hang here if the pipe were opened for reading.
            QCOMPARE(QProcess::execute(QStringLiteral("mkfifo"), {path}), 0);
        } else {
            // Spaces after a JSON object are allowed, so the padded file still parses and nothing
            // but its length can get it refused.
            writeScanStatus(sparse ? status : status + QByteArray(size - status.size(), ' '));
            QFile file(path);
            // Padded files already have this length and stay as they are; the sparse one is
            // stretched here.
            QVERIFY(file.resize(size));
        }
        AppState state(nullptr, AppState::Startup::manual);
        QSignalSpy writes(&state, &AppState::changed);
        // Constructed after the file is in place, directly before the call whose memory use is in
        // question.
        ondrel::test::PeakMemoryRise memory;
        AppStateTestAccess::refreshScanProgress(state);
        QCOMPARE(state.isScanning(), applied);
        if (!applied)
            QCOMPARE(writes.count(), 0);
        // Reading the gigabyte row whole would take 1024 MiB, far above this bound. Where the rise
        // cannot be measured the check is left out.
        if (memory.isMeasuring())
            QCOMPARE_LT(memory.riseMiB(), 32);
    }

    // --- Adding and removing folders -------------------------------------------------------

    void addingWhileStoppedStartsTheServer()
    {
        // publish sets the property directly, without saving anything, so the settings and the
        // configuration checked below can only come from addMovieFolder.
        AppState state(nullptr, AppState::Startup::manual);
        AppStateTestAccess::publish(state.selectedMovieFolders, QStringList{folder("a")});
        state.addMovieFolder(folder("b"));
        QCOMPARE(state.selectedMovieFolders(), (QStringList{folder("a"), folder("b")}));
        // The new list has to arrive in three places, in the same order: the property, the user
        // defaults and the backend's configuration file.
        QCOMPARE(state.userDefaults().stringList(keys::movieFolders), std::optional<QStringList>(QStringList{folder("a"), folder("b")}));
        QCOMPARE(configuredFolders(), QJsonArray({folder("a"), folder("b")}));
        // Compared without waiting: with no server to stop first, the start is tried within the
        // call itself. Its early end is the sign that it was tried.
        QCOMPARE(state.backendStatusText(), QStringLiteral("Could not update backend"));
        QVERIFY(state.backendError());
        QVERIFY(requests().isEmpty());
    }

    // A running server has to be stopped before it can start with the new folders, so the restart
    // has two visible steps.
    void addingWhileRunningRestartsTheServer()
    {
        AppState state(nullptr, AppState::Startup::manual);
        AppStateTestAccess::publish(state.selectedMovieFolders, QStringList());
        AppStateTestAccess::publish(state.serverRunning, true);
        AppStateTestAccess::publish(state.backendStatusText, QStringLiteral("Running • 3 movies"));
        state.addMovieFolder(folder("a"));
        // Read before the event loop gets a turn. The stop is done inside the call, while the new
        // start comes later, which is why the last comparison has to wait for it.
        QCOMPARE(state.backendStatusText(), QStringLiteral("Stopped"));
        QVERIFY(!state.serverRunning());
        QCOMPARE(configuredFolders(), QJsonArray({folder("a")}));
        QTRY_COMPARE(state.backendStatusText(), QStringLiteral("Could not update backend"));
    }

    void addingAFolderTwiceDoesNothing()
    {
        AppState state(nullptr, AppState::Startup::manual);
        AppStateTestAccess::publish(state.selectedMovieFolders, QStringList{folder("a")});
        AppStateTestAccess::publish(state.serverRunning, true);
        QSignalSpy writes(&state, &AppState::changed);
        state.addMovieFolder(folder("a"));
        QCOMPARE(writes.count(), 0);
        QCOMPARE(state.selectedMovieFolders(), QStringList{folder("a")});
        QVERIFY(state.serverRunning());
        // The configuration was never written, so the duplicate was turned away before anything
        // was saved, not merely left out of the list.
        QVERIFY(!QFileInfo::exists(backend() + QStringLiteral("/fassino-config.json")));
    }

    void removingFolders()
    {
        AppState state(nullptr, AppState::Startup::manual);
        AppStateTestAccess::publish(state.selectedMovieFolders, QStringList{folder("a"), folder("b"), folder("c")});
        QSignalSpy writes(&state, &AppState::changed);
        // The list has three entries, so 3 is the first index past the end.
        for (const qsizetype outOfRange : {qsizetype(-1), qsizetype(3), qsizetype(100)})
            state.removeMovieFolder(outOfRange);
        QCOMPARE(writes.count(), 0);

        // Index 1 of a, b, c is b, which leaves a and c in their old order.
        state.removeMovieFolder(1);
        QCOMPARE(state.selectedMovieFolders(), (QStringList{folder("a"), folder("c")}));
        QCOMPARE(configuredFolders(), QJsonArray({folder("a"), folder("c")}));
        QCOMPARE(state.backendStatusText(), QStringLiteral("Could not update backend"));

        // Index 1 is now c, and a is left at 0. The order of the two calls matters: after removing
        // index 0 first, index 1 would be out of range and change nothing.
        state.removeMovieFolder(1);
        state.removeMovieFolder(0);
        QCOMPARE(state.selectedMovieFolders(), QStringList());
        // The stored value is an empty list, not a missing one, so "all folders removed" differs
        // from "never chosen".
        QCOMPARE(state.userDefaults().stringList(keys::movieFolders), std::optional<QStringList>(QStringList()));
        QCOMPARE(configuredFolders(), QJsonArray());
        // Without folders no start is tried, so the message differs from the failed start seen
        // above.
        QCOMPARE(state.backendStatusText(), QStringLiteral("Choose a movie folder first"));
        QVERIFY(!state.serverRunning());
    }

    void configurationThatCannotBeWrittenKeepsTheServer()
    {
        // A file where the backend folder belongs.
        QDir(backend()).removeRecursively();
        // With a plain file at this path neither the folder nor the configuration inside it can be
        // created.
        writeFile(backend(), "in the way");
        AppState state(nullptr, AppState::Startup::manual);
        AppStateTestAccess::publish(state.selectedMovieFolders, QStringList());
        AppStateTestAccess::publish(state.serverRunning, true);
        AppStateTestAccess::publish(state.backendStatusText, QStringLiteral("Running • 3 movies"));
        state.addMovieFolder(folder("a"));
        QVERIFY(!state.backendError().value_or(QString()).isEmpty());
        // The running server is stopped only after the configuration has been written; a failed
        // write leaves it and its status line alone.
        QVERIFY(state.serverRunning());
        QCOMPARE(state.backendStatusText(), QStringLiteral("Running • 3 movies"));
        // The choice itself is kept, in memory and in the settings, even though the backend has
        // not been told of it.
        QCOMPARE(state.selectedMovieFolders(), QStringList{folder("a")});
        QCOMPARE(state.userDefaults().stringList(keys::movieFolders), std::optional<QStringList>(QStringList{folder("a")}));
    }

    // --- Availability -----------------------------------------------------------------------

    void availabilityOfEachFolder()
    {
        // Only an existing directory counts as available. The list also holds a regular file, a
        // path that does not exist, an empty path and a repeated folder.
        QDir().mkpath(folder("films"));
        writeFile(folder("a-file.mkv"), "film");
        AppState state(nullptr, AppState::Startup::manual);
        const QStringList folders = {folder("films"), folder("a-file.mkv"), folder("unplugged"), QString(), folder("films")};
        AppStateTestAccess::publish(state.selectedMovieFolders, folders);
        state.refreshFolderAvailability(false);
        QCOMPARE(state.folderAvailability(), (QList<FolderAvailability>{{folder("films"), true},
                                                                        {folder("a-file.mkv"), false},
                                                                        {folder("unplugged"), false},
                                                                        {QString(), false},
                                                                        {folder("films"), true}}));
        // The result above keeps all five entries, in list order and with the repeat. The record
        // for the next check is keyed by path, so the two "films" entries share one key and four
        // remain.
        QCOMPARE(state.previousFolderAvailability().size(), 4);
        // The default is true, so a missing key would fail the comparison instead of passing as
        // unavailable.
        QCOMPARE(state.previousFolderAvailability().value(folder("unplugged"), true), false);
    }

    void recoveryAsksForOneRescan_data()
    {
        QTest::addColumn<QList<bool>>("before"); // empty: no check before this one
        QTest::addColumn<QList<bool>>("after");
        QTest::addColumn<bool>("running");
        QTest::addColumn<bool>("recovery");
        QTest::addColumn<bool>("rescan");
        QTest::newRow("one drive back") << QList<bool>{false, true} << QList<bool>{true, true} << true << true << true;
        QTest::newRow("several back at once") << QList<bool>{false, false, false} << QList<bool>{true, true, true}
                                              << true << true << true;
        // With nothing recorded from an earlier check there is no change from absent to present,
        // so folders found at launch do not set off a scan.
        QTest::newRow("first check after launch") << QList<bool>() << QList<bool>{true, true} << true << true << false;
        QTest::newRow("stays available") << QList<bool>{true} << QList<bool>{true} << true << true << false;
        QTest::newRow("becomes unavailable") << QList<bool>{true} << QList<bool>{false} << true << true << false;
        QTest::newRow("stays unavailable") << QList<bool>{false} << QList<bool>{false} << true << true << false;
        QTest::newRow("server stopped") << QList<bool>{false} << QList<bool>{true} << false << true << false;
        // The drive does come back in this row, but the caller did not ask for recovery, so the
        // change is only recorded.
        QTest::newRow("check without recovery") << QList<bool>{false} << QList<bool>{true} << true << false << false;
    }

    // Makes up to two checks with the drives plugged as the row says, then a third with nothing
    // changed. A rescan needs three things together: a folder recorded as absent and now present,
    // a running server, and a check with recovery.
    void recoveryAsksForOneRescan()
    {
        QFETCH(QList<bool>, before);
        QFETCH(QList<bool>, after);
        QFETCH(bool, running);
        QFETCH(bool, recovery);
        QFETCH(bool, rescan);
        QStringList folders;
        for (qsizetype i = 0; i < after.size(); ++i)
            folders << folder(QStringLiteral("drive-%1").arg(i));
        // Creates the folders marked true and deletes the others, the way a mounted or unplugged
        // drive looks to the check.
        const auto plug = [&](const QList<bool> &present) {
            for (qsizetype i = 0; i < present.size(); ++i)
                present[i] ? QDir().mkpath(folders[i]) : QDir(folders[i]).removeRecursively();
        };

        AppState state(nullptr, AppState::Startup::manual);
        AppStateTestAccess::publish(state.selectedMovieFolders, folders);
        AppStateTestAccess::publish(state.serverRunning, running);
        // This first check only lays down the record that the next one compares with. It has no
        // predecessor, so it may ask for recovery without sending anything.
        if (!before.isEmpty()) {
            plug(before);
            state.refreshFolderAvailability(true);
        }
        plug(after);
        state.refreshFolderAvailability(recovery);
        waitForCommands();

        // Three drives back at once still give a single request, since one rescan covers the whole
        // library.
        QCOMPARE(requests(), rescan ? QStringList{"request-library-rescan"} : QStringList());
        QCOMPARE(state.folderAvailability().size(), folders.size());
        for (qsizetype i = 0; i < after.size(); ++i)
            QCOMPARE(state.previousFolderAvailability().value(folders[i]), after[i]);
        if (rescan) {
            QTRY_COMPARE(state.diagnosticsMessage(), std::optional<QString>(driveBack));
            QCOMPARE(state.backendStatusText(), QStringLiteral("Running • scan requested"));
        } else {
            // This is the text the state began with: without a rescan the availability check
            // leaves the server line untouched.
            QCOMPARE(state.backendStatusText(), QStringLiteral("Not started"));
        }

        // A folder first seen back by a check without recovery never asks later.
        state.refreshFolderAvailability(true);
        waitForCommands();
        // The total still stands at one or none, as the record already matches the drives and this
        // check finds no change.
        QCOMPARE(requests().size(), rescan ? 1 : 0);
    }

    // --- Rescan and cancel --------------------------------------------------------------------

    void rescanWhileStoppedStartsTheServer()
    {
        AppState state(nullptr, AppState::Startup::manual);
        AppStateTestAccess::publish(state.selectedMovieFolders, QStringList());
        // With the server stopped no command goes out; the call takes the path of a normal start,
        // which ends at the missing folders. The reason is not shown, because no rescan was
        // requested.
        state.requestLibraryRescan(QStringLiteral("Scheduled daily library refresh started."));
        QCOMPARE(state.backendStatusText(), QStringLiteral("Choose a movie folder first"));
        QCOMPARE(state.diagnosticsMessage(), std::nullopt);
        waitForCommands();
        QVERIFY(requests().isEmpty());
    }

    void rescanReplies_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QVariant>("reason"); // invalid: none
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<QString>("message"); // empty: unchanged (none)
        // The reply brings its own "message", yet none is expected in the diagnostics: on success
        // only the caller's reason is shown.
        QTest::newRow("accepted") << QByteArray(R"({"ok": true, "message": "Library rescan requested."})") << QVariant()
                                  << true << "";
        QTest::newRow("accepted with a reason") << QByteArray(R"({"ok": true})") << QVariant(driveBack) << true
                                                << driveBack;
        // The caller's reason would announce a rescan that will not happen, so a refusal shows an
        // error text in its place.
        QTest::newRow("refused without error") << QByteArray(R"({"ok": false})") << QVariant(driveBack) << false
                                               << "Could not request a library rescan.";
        QTest::newRow("refused with error")
            << QByteArray(R"({"ok": false, "error": "The cache folder cannot be written."})") << QVariant() << false
            << "The cache folder cannot be written.";
        // An "error" that is not a string counts as missing, and the general text is used.
        QTest::newRow("error of the wrong type") << QByteArray(R"({"ok": false, "error": 5})") << QVariant() << false
                                                 << "Could not request a library rescan.";
        // Only the JSON value true means success; the string "true" is a refusal.
        QTest::newRow("ok as a string") << QByteArray(R"({"ok": "true"})") << QVariant() << false
                                        << "Could not request a library rescan.";
    }

    // Fills the properties with the leftovers of an earlier scan, sends one request and checks
    // which of them the reply resets. An accepted request clears the values that would belong to
    // the new scan, while a refused one leaves them all.
    void rescanReplies()
    {
        QFETCH(QByteArray, reply);
        QFETCH(QVariant, reason);
        QFETCH(bool, accepted);
        QFETCH(QString, message);
        replyWith(reply);
        AppState state(nullptr, AppState::Startup::manual);
        AppStateTestAccess::publish(state.serverRunning, true);
        AppStateTestAccess::publish(state.backendStatusText, QStringLiteral("Running • 3 movies"));
        AppStateTestAccess::publish(state.scanProgress, 0.5);
        AppStateTestAccess::publish(state.scanProgressText, QStringLiteral("Scan complete • 3 movies"));
        AppStateTestAccess::publish(state.scanTotal, 3);
        AppStateTestAccess::publish(state.scanCurrentFile, QStringLiteral("/films/a.mkv"));
        AppStateTestAccess::publish(state.scanElapsedText, QStringLiteral("Elapsed 5s"));
        AppStateTestAccess::publish(state.scanCompletionSummary, QStringLiteral("3 scanned • 3 unchanged"));
        AppStateTestAccess::publish(state.scanUnavailableRoots, QStringList{"/mnt/usb"});
        QSignalSpy writes(&state, &AppState::changed);

        state.requestLibraryRescan(reason.isValid() ? std::optional<QString>(reason.toString()) : std::nullopt);
        waitForCommands();
        // The reply reaches the state after the command has ended, so the first change is awaited
        // before the properties are compared.
        QTRY_VERIFY(writes.count() > 0);
        QCOMPARE(requests(), QStringList{"request-library-rescan"});

        QCOMPARE(state.diagnosticsMessage(), message.isEmpty() ? std::nullopt : std::optional<QString>(message));
        QCOMPARE(state.isScanning(), accepted);
        QCOMPARE(state.scanProgress(), accepted ? 0.0 : 0.5);
        QCOMPARE(state.scanProgressText(), accepted ? QStringLiteral("Scan requested…") : QStringLiteral("Scan complete • 3 movies"));
        QCOMPARE(state.scanTotal(), accepted ? 0 : 3);
        QCOMPARE(state.scanCurrentFile(), accepted ? QString() : QStringLiteral("/films/a.mkv"));
        QCOMPARE(state.backendStatusText(),
                 accepted ? QStringLiteral("Running • scan requested") : QStringLiteral("Running • 3 movies"));
        // Left as they were either way.
        QCOMPARE(state.scanElapsedText(), QStringLiteral("Elapsed 5s"));
        QCOMPARE(state.scanCompletionSummary(), QStringLiteral("3 scanned • 3 unchanged"));
        QCOMPARE(state.scanUnavailableRoots(), QStringList{"/mnt/usb"});
    }

    // The "no scan runs" row has a reply that would accept the command, so an unchanged state
    // proves that nothing was sent.
    void cancelOnlyWhileScanning_data()
    {
        QTest::addColumn<bool>("scanning");
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QString>("progressText");
        QTest::addColumn<QString>("message"); // empty: none
        QTest::newRow("no scan runs") << false << QByteArray(R"({"ok": true})") << "Scan complete • 3 movies" << "";
        QTest::newRow("accepted") << true << QByteArray(R"({"ok": true})") << "Cancelling scan…"
                                  << "Cancelling the current library scan. The existing library index will be kept.";
        QTest::newRow("refused") << true << QByteArray(R"({"ok": false})") << "Scan complete • 3 movies"
                                 << "Could not cancel the library scan.";
        QTest::newRow("refused with error") << true << QByteArray(R"({"ok": false, "error": "No scan."})")
                                            << "Scan complete • 3 movies" << "No scan.";
    }

    void cancelOnlyWhileScanning()
    {
        QFETCH(bool, scanning);
        QFETCH(QByteArray, reply);
        QFETCH(QString, progressText);
        QFETCH(QString, message);
        replyWith(reply);
        AppState state(nullptr, AppState::Startup::manual);
        AppStateTestAccess::publish(state.isScanning, scanning);
        AppStateTestAccess::publish(state.scanProgressText, QStringLiteral("Scan complete • 3 movies"));
        QSignalSpy writes(&state, &AppState::changed);

        state.cancelLibraryScan();
        waitForCommands();
        QCOMPARE(requests(), scanning ? QStringList{"cancel-library-scan"} : QStringList());
        // Waiting for a change makes sense only if a command went out; in the other row it would
        // run into the timeout.
        if (scanning)
            QTRY_VERIFY(writes.count() > 0);
        QCOMPARE(state.scanProgressText(), progressText);
        QCOMPARE(state.diagnosticsMessage(), message.isEmpty() ? std::nullopt : std::optional<QString>(message));
        // An accepted cancel does not end the scan by itself. The flag stays set until the status
        // file reports the end, as scanStatusFollowsTheFile shows.
        QCOMPARE(state.isScanning(), scanning);
        if (!scanning)
            QCOMPARE(writes.count(), 0);
    }
};

// The class is declared in a .cpp file with Q_OBJECT, so the code generated by moc has to be
// included at the end, after the full class definition.
ONDREL_TEST_MAIN(TestMovieFolders)
#include "tst_MovieFolders.moc"
