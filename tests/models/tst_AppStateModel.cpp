/*
 * Checks the application state and its value types in memory: how writes are signalled, the
 * starting values, the lookup of sections by title, the count of active viewers, and identity as
 * opposed to equality. AppState is built with manual startup, which leaves it without a server
 * process or refresh timer. A slot ending in _data fills the table that its namesake reads with
 * QFETCH, one run per row. The viewer test fixes the clock and publishes its sessions through
 * AppStateTestAccess before it asks for the count.
 */
#include "models/AppState.h"
#include "support/AppStateTestAccess.h"
#include "support/TestEnvironment.h"

#include <QSignalSpy>

using ondrel::AppState;
using Section = AppState::Section;

class TestAppStateModel : public QObject {
    Q_OBJECT

private slots:
    // Five writes must give five signals. The second settings write repeats the current value, so
    // a setter that skipped equal values would bring the count below 5.
    void everyWriteNotifiesOnceEvenWhenEqual()
    {
        AppState state(nullptr, AppState::Startup::manual);
        QSignalSpy changes(&state, &AppState::changed);
        state.setSelection(Section::settings);
        state.setSelection(Section::settings);
        state.setShowAbout(false);
        state.setSetupStarted(true);
        // The selection is optional, and clearing it is a write that notifies like the others.
        state.setSelection(std::nullopt);
        QCOMPARE(changes.count(), 5);
        QCOMPARE(state.selection(), std::nullopt);
        QVERIFY(state.setupStarted());
    }

    void initialValues()
    {
        AppState state(nullptr, AppState::Startup::manual);
        QCOMPARE(state.selection(), std::optional<Section>(Section::overview));
        QCOMPARE(state.backendStatusText(), QStringLiteral("Not started"));
        QCOMPARE(state.startupPhase(), QStringLiteral("Opening Ondrel…"));
        QCOMPARE(state.startupProgress(), 0.02);
        QVERIFY(state.isStartingUp());
        QCOMPARE(state.componentsStatusText(), QStringLiteral("Checking bundled components…"));
        QCOMPARE(state.adminUsername(), QStringLiteral("admin"));
        QCOMPARE(state.lanIPAddress(), QStringLiteral("Not detected"));
        QCOMPARE(state.diagnosticsLogText(), QStringLiteral("No recent log output."));
        QCOMPARE(state.libraryHealthSummary(), QStringLiteral("Checking…"));
        QCOMPARE(state.cacheSizeText(), QStringLiteral("Calculating…"));
        QCOMPARE(state.activeTranscodeText(), QStringLiteral("Idle"));
        QVERIFY(!state.serverProcess());
        QVERIFY(!state.refreshTimer());
        QVERIFY(!state.hasSleepActivity());
        QCOMPARE(state.folderCheckCounter(), 0);
    }

    // The lookup wants the exact title: the case name, lower case and a leading space must miss.
    void sectionsFromRawValues_data()
    {
        QTest::addColumn<QString>("raw");
        QTest::addColumn<int>("expected"); // -1: none
        QTest::newRow("title") << "Remote Access" << int(Section::remoteAccess);
        QTest::newRow("first") << "Overview" << int(Section::overview);
        QTest::newRow("last") << "Settings" << int(Section::settings);
        QTest::newRow("case name") << "remoteAccess" << -1;
        QTest::newRow("other letter case") << "remote access" << -1;
        QTest::newRow("padded") << " Library" << -1;
        QTest::newRow("empty") << "" << -1;
    }

    void sectionsFromRawValues()
    {
        QFETCH(QString, raw);
        QFETCH(int, expected);
        const std::optional<Section> section = Section::fromRawValue(raw);
        // Flattens the optional so that one int column covers both outcomes: " Library" finds
        // nothing and becomes -1.
        QCOMPARE(section ? int(*section) : -1, expected);
    }

    void sectionsKeepTheirOrderTitlesAndSymbols()
    {
        QStringList titles;
        QStringList symbols;
        for (Section section : Section::allCases()) {
            titles << section.rawValue();
            symbols << section.systemImage();
            // An id must be accepted as a raw value and lead back to the same section.
            QCOMPARE(Section::fromRawValue(section.id()), std::optional<Section>(section));
        }
        // Lists compare by position, so moving a section fails here as surely as renaming it.
        QCOMPARE(titles, (QStringList{"Overview", "Library", "External", "Users", "Remote Access", "Setup",
                                      "Diagnostics", "Settings"}));
        QCOMPARE(symbols, (QStringList{"play.rectangle", "folder", "externaldrive", "person.2", "network",
                                       "gearshape.2", "stethoscope", "gearshape"}));
    }

    // The limit is exclusive: 90'000 ms no longer counts. In the mixed row 1'000 and 89'000 are
    // inside, 120'000 and 90'001 outside, giving 2.
    void activeViewerCountIsStrictlyUnderNinetySeconds_data()
    {
        QTest::addColumn<QList<qint64>>("secondsAgoInMs");
        QTest::addColumn<int>("expected");
        QTest::newRow("none") << QList<qint64>{} << 0;
        QTest::newRow("just inside") << QList<qint64>{89'900} << 1;
        QTest::newRow("exactly ninety") << QList<qint64>{90'000} << 0;
        // A negative age puts lastSeen 30 seconds after now; such a session still counts.
        QTest::newRow("future") << QList<qint64>{-30'000} << 1;
        QTest::newRow("mixed") << QList<qint64>{1'000, 120'000, 89'000, 90'001} << 2;
    }

    void activeViewerCountIsStrictlyUnderNinetySeconds()
    {
        QFETCH(QList<qint64>, secondsAgoInMs);
        QFETCH(int, expected);
        // A fixed instant keeps the ages exact. With a running clock the 89'900 row would have a
        // margin of just 100 ms.
        const QDateTime now(QDate(2026, 12, 17), QTime(21, 0), Qt::UTC);
        QList<ondrel::ActiveViewerSession> sessions;
        for (qint64 ms : secondsAgoInMs) {
            ondrel::ActiveViewerSession session;
            session.username = QStringLiteral("viewer");
            session.lastSeen = now.addMSecs(-ms);
            sessions << session;
        }
        AppState state(nullptr, AppState::Startup::manual);
        ondrel::AppStateTestAccess::setNow(state, now);
        ondrel::AppStateTestAccess::publish(state.activeViewerSessions, sessions);
        QCOMPARE(state.activeViewerCount(), expected);
    }

    void sessionIdentityIsUserAndAddress()
    {
        ondrel::ActiveViewerSession a;
        a.username = QStringLiteral("ann");
        a.ip = QStringLiteral("10.0.0.2");
        ondrel::ActiveViewerSession b = a;
        // The state is not part of the id, so b keeps a's id while comparing unequal to it.
        b.state = QStringLiteral("watching");
        ondrel::ActiveViewerSession c = a;
        c.ip = QStringLiteral("10.0.0.3");
        QCOMPARE(a.id(), QStringLiteral("ann|10.0.0.2"));
        QCOMPARE(a.id(), b.id());
        QVERIFY(a != b);
        QVERIFY(a.id() != c.id());
    }

    void moviesWithOneIdButOtherFieldsDiffer()
    {
        ondrel::LibraryMovie a;
        a.id = QStringLiteral("abc");
        a.title = QStringLiteral("Heat");
        ondrel::LibraryMovie b = a;
        QCOMPARE(a, b);
        // Equal movies must hash alike, or hashed containers would not find them.
        QCOMPARE(qHash(a), qHash(b));
        b.title = QStringLiteral("Heat (Director's Cut)");
        QVERIFY(a != b);
        b = a;
        b.duration = 0.0; // present differs from absent, also for zero
        QVERIFY(a != b);
        // Expects duration to enter the hash as well as the comparison.
        QVERIFY(qHash(a) != qHash(b));
    }

    void backupStatusText()
    {
        AppState state(nullptr, AppState::Startup::manual);
        QCOMPARE(state.backupStatusText(), QStringLiteral("No configuration backup yet"));
    }
};

ONDREL_TEST_MAIN(TestAppStateModel)
#include "tst_AppStateModel.moc"
