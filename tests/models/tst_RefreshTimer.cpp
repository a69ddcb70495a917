/*
 * Drives the periodic refreshes of AppState by hand. A repeated refresh must emit no changed
 * signal, the scheduled library refresh must start under the right conditions, and sleep
 * prevention must be held while the server runs with keep-awake on. Settings are stored before a
 * state is constructed with Startup::manual; AppStateTestAccess then fixes its clock, publishes
 * values into its properties and calls the refresh steps directly. Results are read from the
 * state, its signal and the stored settings.
 */
#include "models/AppState.h"
#include "models/SettingsKeys.h"
#include "support/AppStateTestAccess.h"
#include "support/TestEnvironment.h"
#include "support/TestHelpers.h"
#include "platform/Background.h"
#include "platform/Paths.h"

#include <QSignalSpy>
#include <QThreadPool>

using ondrel::test::storeSettings;
using ondrel::test::writeFile;
using ondrel::platform::Paths;

using ondrel::AppState;
using ondrel::AppStateTestAccess;
namespace keys = ondrel::keys;

namespace {

// Local time, because the scheduled refresh goes by the hour on the wall clock: at(17, 3, 0) is
// three in the morning wherever the test runs.
QDateTime at(int day, int hour, int minute)
{
    return QDateTime(QDate(2026, 12, day), QTime(hour, minute), Qt::LocalTime);
}

} // namespace

class TestRefreshTimer : public QObject {
    Q_OBJECT

private slots:
    void init() { storeSettings(); }

    // What each two-second tick reads again: found unchanged, it tells the screens nothing,
    // so that an idle window does not redraw every tick.
    void aRefreshThatFindsNothingNewNotifiesNobody_data()
    {
        QTest::addColumn<QString>("refresh");
        QTest::addColumn<QByteArray>("scanStatus"); // empty: no file
        QTest::addColumn<bool>("healthy");
        // The clock is fixed at 1000100 below, so this scan has been running for 100 seconds, and
        // the completed one in the next row ended 70 seconds ago.
        QTest::newRow("scan running") << "scan" << QByteArray(R"({"scanning": true, "phase": "processing", "discovered": 40,)"
                                                             R"( "processed": 10, "total": 40, "currentFile": "/films/Heat.mkv",)"
                                                             R"( "startedAt": 1000000, "unavailableRoots": ["/mnt/usb"]})")
                                      << false;
        QTest::newRow("scan complete") << "scan" << QByteArray(R"({"scanning": false, "phase": "complete", "processed": 40,)"
                                                              R"( "total": 40, "startedAt": 1000000, "completedAt": 1000030})")
                                       << false;
        QTest::newRow("server answers") << "probe" << QByteArray() << true;
        QTest::newRow("server silent") << "probe" << QByteArray() << false;
        QTest::newRow("a folder present, one missing") << "folders" << QByteArray() << false;
        QTest::newRow("transcoding and viewers") << "activity" << QByteArray() << false;
    }

    // Runs one kind of refresh twice on the same state with the same input: the first run has to
    // emit changed, the second must not.
    void aRefreshThatFindsNothingNewNotifiesNobody()
    {
        QFETCH(QString, refresh);
        QFETCH(QByteArray, scanStatus);
        QFETCH(bool, healthy);
        QTemporaryDir data;
        Paths::setDataFolderOverride(data.path() + QStringLiteral("/Ondrel"));
        if (!scanStatus.isEmpty())
            writeFile(data.path() + QStringLiteral("/Ondrel/Backend/cache/scan-status.json"), scanStatus);

        AppState state(nullptr, AppState::Startup::manual);
        // A fixed clock keeps any value worked out from the current time equal in both runs.
        AppStateTestAccess::setNow(state, QDateTime::fromSecsSinceEpoch(1'000'100));
        AppStateTestAccess::publish(state.selectedMovieFolders,
                                    QStringList{data.path(), data.path() + QStringLiteral("/unplugged")});
        // Returns an equal report every time, with one transcode line and one default-built
        // viewer, so only the first activity refresh has news.
        AppStateTestAccess::setDiagnosticsGathering(state, [](const ondrel::DiagnosticsInputs &) {
            ondrel::DiagnosticsReport report;
            report.transcodeText = QStringLiteral("Transcoding Heat");
            report.viewerSessions = QList<ondrel::ActiveViewerSession>{{}};
            return report;
        });
        const auto runOnce = [&] {
            if (refresh == QLatin1StringView("scan"))
                AppStateTestAccess::refreshScanProgress(state);
            else if (refresh == QLatin1StringView("probe"))
                AppStateTestAccess::applyProbeResult(state, healthy);
            else if (refresh == QLatin1StringView("folders"))
                AppStateTestAccess::refreshFolderAvailability(state);
            else {
                // The report is gathered on the utility pool and its result arrives as a posted
                // event, so both the wait and the delivery must precede the signal count.
                AppStateTestAccess::refreshActivity(state);
                QVERIFY(ondrel::platform::utilityPool()->waitForDone(60'000));
                QCoreApplication::sendPostedEvents();
            }
        };

        QSignalSpy writes(&state, &AppState::changed);
        runOnce();
        // Without this check, a refresh that did nothing at all would pass the zero count below.
        QVERIFY(writes.count() > 0);
        writes.clear();
        runOnce();
        QCOMPARE(writes.count(), 0);
        // The override is static and outlasts the state, so it is emptied for the tests that
        // follow.
        Paths::setDataFolderOverride({});
    }

    void scheduledRefresh_data()
    {
        QTest::addColumn<QDateTime>("now");
        QTest::addColumn<QDateTime>("previous"); // invalid: none stored
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<bool>("running");
        QTest::addColumn<bool>("starts");
        // Three o'clock itself counts: 2:59 starts nothing, 3:00 does.
        QTest::newRow("before three") << at(17, 2, 59) << QDateTime() << true << true << false;
        QTest::newRow("first check after three") << at(17, 3, 0) << QDateTime() << true << true << true;
        QTest::newRow("later the same day") << at(17, 10, 0) << at(17, 3, 1) << true << true << false;
        QTest::newRow("a day without one, in the afternoon") << at(17, 15, 0) << at(16, 3, 0) << true << true << true;
        // Only 3 hours 31 minutes have passed, but a new day has begun. A rule of 24 hours between
        // refreshes would fail this row.
        QTest::newRow("previous just before midnight") << at(17, 3, 30) << at(16, 23, 59) << true << true << true;
        QTest::newRow("disabled") << at(17, 4, 0) << QDateTime() << false << true << false;
        QTest::newRow("server not running") << at(17, 4, 0) << QDateTime() << true << false << false;
    }

    // A start is recognised by the date it leaves in the settings: it stores the current moment,
    // and without a start the earlier date, or its absence, has to survive.
    void scheduledRefresh()
    {
        QFETCH(QDateTime, now);
        QFETCH(QDateTime, previous);
        QFETCH(bool, enabled);
        QFETCH(bool, running);
        QFETCH(bool, starts);
        ondrel::platform::SettingsStore store;
        if (previous.isValid())
            store.set(keys::lastScheduledScanDate, previous);
        store.set(keys::scheduledLibraryRefresh, enabled);
        store.sync();

        AppState state(nullptr, AppState::Startup::manual);
        AppStateTestAccess::setNow(state, now);
        AppStateTestAccess::publish(state.serverRunning, running);
        AppStateTestAccess::checkScheduledLibraryRefresh(state);

        const std::optional<QDateTime> stored = state.userDefaults().date(keys::lastScheduledScanDate);
        const QDateTime expected = starts ? now : previous;
        QCOMPARE(stored.has_value(), expected.isValid());
        if (stored)
            QCOMPARE(*stored, expected);
    }

    // The conditions for a start hold from the first tick, so the missing date after 29 ticks
    // proves that the check has not run yet. At two seconds a tick, the check comes round once a
    // minute.
    void everyThirtiethTickRunsTheScheduledCheck()
    {
        ondrel::platform::SettingsStore store;
        store.set(keys::scheduledLibraryRefresh, true);
        store.sync();
        AppState state(nullptr, AppState::Startup::manual);
        AppStateTestAccess::setNow(state, at(17, 4, 0));
        AppStateTestAccess::publish(state.serverRunning, true);
        for (int tick = 1; tick < 30; ++tick)
            AppStateTestAccess::refreshTick(state);
        QCOMPARE(state.folderCheckCounter(), 29);
        QVERIFY(!state.userDefaults().date(keys::lastScheduledScanDate));
        AppStateTestAccess::refreshTick(state);
        QCOMPARE(state.folderCheckCounter(), 30);
        QCOMPARE(state.userDefaults().date(keys::lastScheduledScanDate), std::optional<QDateTime>(at(17, 4, 0)));
    }

    // Both switches have to be on for the activity to be held; the other rows turn off one each.
    void sleepPreventionFollowsServingAndTheSetting_data()
    {
        QTest::addColumn<bool>("keepAwake");
        QTest::addColumn<bool>("running");
        QTest::addColumn<bool>("held");
        QTest::newRow("serving, keep awake") << true << true << true;
        QTest::newRow("stopped") << true << false << false;
        QTest::newRow("keep awake off") << false << true << false;
    }

    void sleepPreventionFollowsServingAndTheSetting()
    {
        QFETCH(bool, keepAwake);
        QFETCH(bool, running);
        QFETCH(bool, held);
        ondrel::platform::SettingsStore store;
        store.set(keys::keepAwake, keepAwake);
        store.sync();
        AppState state(nullptr, AppState::Startup::manual);
        // The test has no system bus: the activity is held in memory and nothing fails.
        AppStateTestAccess::publish(state.serverRunning, running);
        AppStateTestAccess::updateSleepPrevention(state);
        QCOMPARE(state.hasSleepActivity(), held);
        // Updating again with nothing changed must neither drop a held activity nor take one that
        // was not held.
        AppStateTestAccess::updateSleepPrevention(state);
        QCOMPARE(state.hasSleepActivity(), held);
        AppStateTestAccess::publish(state.serverRunning, false);
        AppStateTestAccess::updateSleepPrevention(state);
        QVERIFY(!state.hasSleepActivity());
    }
};

// The Q_OBJECT class is defined in this source file, so the moc output is included after it, where
// the class is known.
ONDREL_TEST_MAIN(TestRefreshTimer)
#include "tst_RefreshTimer.moc"
