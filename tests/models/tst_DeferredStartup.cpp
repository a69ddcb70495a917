#include "models/AppState.h"
#include "models/SettingsKeys.h"
#include "platform/Paths.h"
#include "support/TestEnvironment.h"
#include "support/TestHelpers.h"

#include <QProcess>
#include <QTcpSocket>

using ondrel::test::backendPortAnswers;
using ondrel::test::storeSettings;

using ondrel::AppState;
using ondrel::platform::Paths;

namespace {

constexpr int startupWaitMs = 90'000;

} // namespace

class TestDeferredStartup : public QObject {
    Q_OBJECT

    QTemporaryDir m_root;
    int m_round = 0;
    QStringList m_phases;
    QList<double> m_progress;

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

    void watch(AppState &state)
    {
        m_phases.clear();
        m_progress.clear();
        connect(&state, &AppState::changed, this, [this, &state] {
            if (m_phases.isEmpty() || m_phases.last() != state.startupPhase() || m_progress.last() != state.startupProgress()) {
                m_phases << state.startupPhase();
                m_progress << state.startupProgress();
            }
        });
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
        AppState state;
        watch(state);
        QTRY_VERIFY_WITH_TIMEOUT(!state.isStartingUp(), startupWaitMs);
        QCOMPARE(state.startupPhase(), QStringLiteral("Startup needs attention"));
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
            QTRY_VERIFY_WITH_TIMEOUT(state.serverRunning() && state.serverProcess()
                                         && state.startupPhase() == QStringLiteral("Loading movie library…"),
                                     startupWaitMs);
            QVERIFY(m_phases.contains(QStringLiteral("Preparing bundled components…")));
            QVERIFY(m_phases.contains(QStringLiteral("Starting local server…")));
            QCOMPARE(state.componentsStatusText(), QStringLiteral("Bundled components prepared"));
            QVERIFY(state.componentsReady());
            // The server is the private Python, not the system's.
            const QString executable = QFileInfo(QStringLiteral("/proc/%1/exe").arg(state.serverProcess()->processId())).symLinkTarget();
            QCOMPARE(executable, QFileInfo(AppState::pythonPath()).canonicalFilePath());
            QVERIFY(backendPortAnswers());
            verifyProgressNeverFalls();
        }
        // The end of the state object stops its server.
        QTRY_VERIFY_WITH_TIMEOUT(!backendPortAnswers(), 10'000);
    }
};

ONDREL_TEST_MAIN(TestDeferredStartup)
#include "tst_DeferredStartup.moc"
