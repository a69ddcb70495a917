#include "models/AppState.h"
#include "models/SettingsKeys.h"
#include "platform/Paths.h"
#include "support/AppStateTestAccess.h"
#include "support/TestEnvironment.h"
#include "support/TestHelpers.h"

#include <QProcess>
#include <QTcpSocket>

using ondrel::test::backendPortAnswers;
using ondrel::test::storeSettings;

using ondrel::AppState;
using ondrel::AppStateTestAccess;
using ondrel::platform::Paths;

namespace {

constexpr int startupWaitMs = 90'000;
// A run of the real backend, an installation of the runtimes included, on a machine under load.
constexpr int realBackendWaitMs = 300'000;

} // namespace

class TestDeferredStartup : public QObject {
    Q_OBJECT

    QTemporaryDir m_root;
    int m_round = 0;
    QStringList m_phases;
    QList<double> m_progress;
    // Each phase once, in order, with the progress it began at.
    QList<QPair<QString, double>> m_steps;

    // A fresh data folder and a resources folder holding the real bundled backend and,
    // when asked, these runtime files.
    QString freshFolders(bool withBackend)
    {
        const QString base = m_root.filePath(QStringLiteral("round-%1").arg(++m_round));
        Paths::setDataFolderOverride(base + QStringLiteral("/data/Ondrel"));
        const QString resources = base + QStringLiteral("/resources");
        QDir().mkpath(resources);
        if (withBackend)
            QFile::link(QStringLiteral(ONDREL_TEST_RESOURCES "/BackendResources"), resources + QStringLiteral("/BackendResources"));
        Paths::setResourcesFolderOverride(resources);
        return resources;
    }

    // Every change of phase or progress, as it happens: a phase may last no turn of the event loop.
    void watch(AppState &state)
    {
        m_phases.clear();
        m_progress.clear();
        m_steps.clear();
        connect(&state, &AppState::changed, this, [this, &state] {
            if (m_phases.isEmpty() || m_phases.last() != state.startupPhase() || m_progress.last() != state.startupProgress()) {
                m_phases << state.startupPhase();
                m_progress << state.startupProgress();
            }
            // The progress is set before the phase, so a new phase comes with its own progress.
            if (m_steps.isEmpty() || m_steps.last().first != state.startupPhase())
                m_steps << qMakePair(state.startupPhase(), state.startupProgress());
        });
    }

    // The highest progress shown while the phase lasted. A step sets the progress just before
    // the phase, so the progress the next phase begins at is not counted as this one's.
    double highestProgressIn(const QString &phase) const
    {
        double highest = 0;
        for (qsizetype i = 0; i < m_phases.size(); ++i) {
            const bool nextStepsProgress = i + 1 < m_phases.size() && m_phases[i + 1] != phase
                                           && m_progress[i + 1] == m_progress[i];
            if (m_phases[i] == phase && !nextStepsProgress)
                highest = qMax(highest, m_progress[i]);
        }
        return highest;
    }

    // The private runtime's Python is the system's, so the real backend runs without an installation.
    void linkSystemPython()
    {
        QDir().mkpath(QFileInfo(AppState::pythonPath()).path());
        QVERIFY(QFile::link(QStringLiteral("/usr/bin/python3"), AppState::pythonPath()));
    }

    void verifyProgressNeverFalls()
    {
        for (qsizetype i = 1; i < m_progress.size(); ++i)
            QVERIFY2(m_progress[i] >= m_progress[i - 1], qPrintable(m_phases[i]));
    }

private slots:
    void cleanup()
    {
        Paths::setDataFolderOverride({});
        Paths::setResourcesFolderOverride({});
    }

    void withoutFoldersOrRuntimesItEndsReady()
    {
        storeSettings({});
        freshFolders(true);
        AppState state;
        watch(state);
        QVERIFY(state.isStartingUp());
        QTRY_VERIFY_WITH_TIMEOUT(!state.isStartingUp(), startupWaitMs);
        QCOMPARE(state.startupPhase(), QStringLiteral("Ready"));
        QCOMPARE(state.startupProgress(), 1.0);
        QCOMPARE(m_phases.first(), QStringLiteral("Opening Ondrel…"));
        QVERIFY(m_phases.contains(QStringLiteral("Checking bundled components…")));
        QVERIFY(!m_phases.contains(QStringLiteral("Preparing bundled components…")));
        QVERIFY(!m_progress.contains(0.34));
        QVERIFY(!m_phases.contains(QStringLiteral("Starting local server…")));
        verifyProgressNeverFalls();
        QVERIFY(QFileInfo::exists(AppState::backendFolderURL(QStringLiteral("Backend")) + QStringLiteral("/fassino-config.json")));
        QCOMPARE(state.componentsStatusText(), QStringLiteral("Bundled components unavailable"));
        QVERIFY(!state.serverProcess());
        // The once-a-day update check ran at the end.
        QVERIFY(state.userDefaults().date(ondrel::keys::lastUpdateCheck));
        QVERIFY(state.updateStatusText() != QStringLiteral("Not checked"));
    }

    void failuresEndInNeedsAttention_data()
    {
        QTest::addColumn<bool>("withBackend");
        QTest::addColumn<QString>("error");
        QTest::newRow("no bundled backend") << false << "Bundled Ondrel backend was not found.";
        QTest::newRow("runtime archive fails its check") << true << "The Python runtime failed its SHA-256 integrity check.";
    }

    void failuresEndInNeedsAttention()
    {
        QFETCH(bool, withBackend);
        QFETCH(QString, error);
        storeSettings({{ondrel::keys::movieFolders, QStringList{m_root.path()}}});
        const QString resources = freshFolders(withBackend);
        // A complete set of runtime files whose Python archive is not the one this build made.
        const QString runtime = resources + QStringLiteral("/RuntimeResources");
        QDir().mkpath(runtime);
        for (const char *name : {"python-runtime.tar.gz", "caddy-runtime.tar.gz", "ffmpeg-runtime", "runtime-manifest.txt"}) {
            QFile file(runtime + u'/' + QLatin1StringView(name));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("not the real thing\n");
        }
        // The library an earlier install left.
        const QString index = AppState::backendFolderURL(QStringLiteral("Backend")) + QStringLiteral("/cache/library.json");
        QVERIFY(QDir().mkpath(QFileInfo(index).path()));
        QFile indexFile(index);
        QVERIFY(indexFile.open(QIODevice::WriteOnly));
        indexFile.write(R"({"items": {"m1": {"video": {"title": "Heat"}}}})");
        indexFile.close();
        AppState state;
        watch(state);
        QTRY_VERIFY_WITH_TIMEOUT(!state.isStartingUp(), startupWaitMs);
        QCOMPARE(state.startupPhase(), QStringLiteral("Startup needs attention"));
        // The cached list loads while the backend is made ready, whether or not that succeeds.
        QTRY_COMPARE_WITH_TIMEOUT(state.libraryMovies().size(), 1, startupWaitMs);
        QCOMPARE(state.startupProgress(), 1.0);
        QCOMPARE(state.backendStatusText(), QStringLiteral("Backend needs attention"));
        QCOMPARE(state.backendError(), std::optional<QString>(error));
        QVERIFY(!state.isInstallingComponents());
        QVERIFY(!state.serverProcess());
        verifyProgressNeverFalls();
    }

    void freshInstallRunsTheRealBackend()
    {
        QVERIFY2(!backendPortAnswers(), "port 8000 is taken by something else");
        const QString movies = m_root.filePath(QStringLiteral("movies"));
        QDir().mkpath(movies);
        storeSettings({{ondrel::keys::movieFolders, QStringList{movies}}, {ondrel::keys::localAccessEnabled, false}});
        freshFolders(true);
        Paths::setResourcesFolderOverride(QStringLiteral(ONDREL_TEST_RESOURCES));
        {
            AppState state;
            watch(state);
            // Taken when the library wait begins with the server up; once the empty folder is
            // scanned, that phase may be over before the event loop turns again.
            std::optional<QString> serverExecutable;
            connect(&state, &AppState::changed, this, [&] {
                if (!serverExecutable && state.serverRunning() && state.serverProcess()
                    && state.startupPhase() == QStringLiteral("Loading movie library…"))
                    serverExecutable = QFileInfo(QStringLiteral("/proc/%1/exe").arg(state.serverProcess()->processId())).symLinkTarget();
            });
            QTRY_VERIFY_WITH_TIMEOUT(serverExecutable || !state.isStartingUp(), realBackendWaitMs);
            QVERIFY(serverExecutable);
            QVERIFY(m_phases.contains(QStringLiteral("Preparing bundled components…")));
            QVERIFY(m_phases.contains(QStringLiteral("Starting local server…")));
            QCOMPARE(state.componentsStatusText(), QStringLiteral("Bundled components prepared"));
            QVERIFY(state.componentsReady());
            // The server is the private Python, not the system's.
            QCOMPARE(*serverExecutable, QFileInfo(AppState::pythonPath()).canonicalFilePath());
            QVERIFY(backendPortAnswers());
            verifyProgressNeverFalls();
        }
        // The end of the state object stops its server.
        QTRY_VERIFY_WITH_TIMEOUT(!backendPortAnswers(), 10'000);
    }

    // With movie folders and a server to start, every step runs, in order, each at its progress.
    void stepsRunInOrder()
    {
        QVERIFY2(!backendPortAnswers(), "port 8000 is taken by something else");
        const QString movies = m_root.filePath(QStringLiteral("movies"));
        QDir().mkpath(movies);
        storeSettings({{ondrel::keys::movieFolders, QStringList{movies}}, {ondrel::keys::localAccessEnabled, false}});
        freshFolders(true);
        linkSystemPython();
        {
            AppState state;
            watch(state);
            std::optional<QString> phaseOfLaunch;
            connect(&state, &AppState::changed, this, [&] {
                if (!phaseOfLaunch && state.serverProcess())
                    phaseOfLaunch = state.startupPhase();
            });
            QTRY_VERIFY_WITH_TIMEOUT(!state.isStartingUp(), realBackendWaitMs);
            const QList<QPair<QString, double>> expected{
                {QStringLiteral("Opening Ondrel…"), 0.04},
                {QStringLiteral("Checking bundled backend…"), 0.1},
                {QStringLiteral("Applying server settings…"), 0.2},
                {QStringLiteral("Checking bundled components…"), 0.3},
                {QStringLiteral("Loading cached movie library…"), 0.4},
                {QStringLiteral("Starting configured services…"), 0.5},
                {QStringLiteral("Starting local server…"), 0.6},
                {QStringLiteral("Loading movie library…"), 0.72},
                {QStringLiteral("Checking network and remote access…"), 0.86},
                {QStringLiteral("Loading users and diagnostics…"), 0.92},
                {QStringLiteral("Finalising…"), 0.97},
                {QStringLiteral("Ready"), 1.0},
            };
            // The first phase is the initial one too; its own progress is the pair recorded for it.
            QVERIFY(m_phases.size() == m_progress.size());
            bool openingShown = false;
            for (qsizetype i = 0; i < m_phases.size(); ++i)
                openingShown = openingShown || (m_phases[i] == expected.first().first && m_progress[i] == expected.first().second);
            QVERIFY(openingShown);
            QCOMPARE(m_steps.first().first, expected.first().first);
            QCOMPARE(m_steps.mid(1), expected.mid(1));
            QVERIFY(highestProgressIn(QStringLiteral("Loading movie library…")) <= 0.84);
            verifyProgressNeverFalls();
            // The server is launched by the services step, not before it.
            QVERIFY(phaseOfLaunch == QStringLiteral("Starting configured services…")
                    || phaseOfLaunch == QStringLiteral("Starting local server…"));
            QVERIFY(state.serverRunning());
            QVERIFY(state.serverProcess());
            QCOMPARE(state.backendError(), std::nullopt);
            QVERIFY(state.userDefaults().date(ondrel::keys::lastUpdateCheck));
        }
        QTRY_VERIFY_WITH_TIMEOUT(!backendPortAnswers(), 10'000);
    }

    // Told not to start the server at launch: no server wait and no server, the progress goes
    // from the services step straight to the library, and the cached library is shown.
    void withoutAServerAtLaunchNothingIsStarted()
    {
        const QString movies = m_root.filePath(QStringLiteral("movies"));
        QDir().mkpath(movies);
        storeSettings({{ondrel::keys::movieFolders, QStringList{movies}}, {ondrel::keys::startAtLaunch, false}});
        freshFolders(true);
        linkSystemPython();
        ondrel::test::writeFile(AppState::backendFolderURL(QStringLiteral("Backend")) + QStringLiteral("/cache/library.json"),
                                R"({"items": {"m1": {"video": {"title": "Heat"}}}})");
        AppState state;
        watch(state);
        bool anyServer = false;
        connect(&state, &AppState::changed, this, [&] { anyServer = anyServer || state.serverProcess(); });
        QTRY_VERIFY_WITH_TIMEOUT(!state.isStartingUp(), startupWaitMs);
        QCOMPARE(state.startupPhase(), QStringLiteral("Ready"));
        QVERIFY(!m_phases.contains(QStringLiteral("Starting local server…")));
        const qsizetype services = m_phases.lastIndexOf(QStringLiteral("Starting configured services…"));
        QVERIFY(services >= 0 && services + 1 < m_phases.size());
        QCOMPARE(m_phases[services + 1], QStringLiteral("Loading movie library…"));
        QCOMPARE(m_progress[services + 1], 0.72);
        QVERIFY(!anyServer);
        QVERIFY(!state.serverRunning());
        QCOMPARE(state.backendStatusText(), QStringLiteral("Not started"));
        QCOMPARE(state.libraryMovies().size(), 1);
        verifyProgressNeverFalls();
    }

    // A server that never answers, a library that never loads and a status request that never
    // returns each hold the sequence only until their limit; it then goes on to "Ready".
    void waitsEndAtTheirLimits_data()
    {
        QTest::addColumn<QString>("wait");
        QTest::newRow("server never answers") << "server";
        QTest::newRow("library never loads") << "library";
        QTest::newRow("library stays empty while the backend scans") << "scanning";
        QTest::newRow("status never answers") << "status";
    }

    void waitsEndAtTheirLimits()
    {
        QFETCH(QString, wait);
        QVERIFY2(!backendPortAnswers(), "port 8000 is taken by something else");
        const QString movies = m_root.filePath(QStringLiteral("movies"));
        QDir().mkpath(movies);
        const bool withFolders = wait != u"status";
        storeSettings(withFolders ? QMap<QString, QVariant>{{ondrel::keys::movieFolders, QStringList{movies}},
                                                            {ondrel::keys::startAtLaunch, wait == u"server"}}
                                  : QMap<QString, QVariant>{});
        freshFolders(true);
        // A "Python" that fails at once: the server never comes up and no command answers.
        QDir().mkpath(QFileInfo(AppState::pythonPath()).path());
        QVERIFY(QFile::link(QStringLiteral("/bin/false"), AppState::pythonPath()));
        if (wait == u"server") {
            // The library is in the cache, so only the server is waited for.
            ondrel::test::writeFile(AppState::backendFolderURL(QStringLiteral("Backend")) + QStringLiteral("/cache/library.json"),
                                    R"({"items": {"m1": {"video": {"title": "Heat"}}}})");
        }

        AppState state;
        const auto limit = std::chrono::milliseconds(1500);
        const auto never = std::chrono::hours(1);
        AppStateTestAccess::setStartupWaitLimits(state, wait == u"server" ? limit : never,
                                                 wait == u"library" || wait == u"scanning" ? limit : never,
                                                 wait == u"status" ? limit : never);
        if (wait == u"scanning") {
            AppStateTestAccess::publish(state.isScanning, true);
            AppStateTestAccess::publish(state.lastLibraryScanDate, QDateTime::currentDateTime());
        }
        // A status request already on its way that no reply ends.
        if (wait == u"status")
            AppStateTestAccess::publish(state.isRefreshingRemoteStatus, true);
        watch(state);
        QTRY_VERIFY_WITH_TIMEOUT(!state.isStartingUp(), startupWaitMs);
        QCOMPARE(state.startupPhase(), QStringLiteral("Ready"));
        QCOMPARE(state.startupProgress(), 1.0);
        QCOMPARE(m_phases.contains(QStringLiteral("Starting local server…")), wait == u"server");
        QVERIFY(!state.serverRunning());
        if (wait == u"library" || wait == u"scanning") {
            // The progress climbed while it waited, and no further than 0.84.
            const double highest = highestProgressIn(QStringLiteral("Loading movie library…"));
            QVERIFY2(highest > 0.72 && highest <= 0.84, qPrintable(QString::number(highest)));
        }
        verifyProgressNeverFalls();
    }
};

ONDREL_TEST_MAIN(TestDeferredStartup)
#include "tst_DeferredStartup.moc"
