// The start-up sequence's paths that skip a wait or end one early, with every published
// progress value recorded.
#include "models/AppState.h"
#include "models/SettingsKeys.h"
#include "platform/Paths.h"
#include "support/TestEnvironment.h"
#include "support/TestHelpers.h"

using ondrel::test::backendPortAnswers;
using ondrel::test::storeSettings;
using ondrel::test::writeFile;

using ondrel::AppState;
using ondrel::platform::Paths;

namespace {

constexpr int startupWaitMs = 150'000;

// Where the start-up climbs while it waits for the library.
bool isLibraryWaitStep(double progress)
{
    return progress > 0.72 && progress < 0.86;
}

const QByteArray libraryWithOneMovie =
    R"({"updated": 1700000000.5, "items": {"m1": {"video": {"title": "Arrival"}}}})";
// What the backend leaves after a scan that found nothing.
const QByteArray emptyLibraryOfAFinishedScan = R"({"updated": 1700000000.5, "items": {}})";

} // namespace

class TestStartupPaths : public QObject {
    Q_OBJECT

    QTemporaryDir m_root;
    int m_round = 0;
    QString m_runtime;

    // Every change of the progress or the phase, with whether the library had arrived (movies,
    // or the date of a finished scan) at that moment.
    struct Step {
        double progress;
        QString phase;
        bool libraryArrived;
    };
    QList<Step> m_steps;

    // A fresh data folder whose runtimes are the ones installed once for the whole test.
    void freshDataFolder()
    {
        const QString data = m_root.filePath(QStringLiteral("round-%1/Ondrel").arg(++m_round));
        QVERIFY(QDir().mkpath(data));
        Paths::setDataFolderOverride(data);
        if (!m_runtime.isEmpty())
            QVERIFY(QFile::link(m_runtime, AppState::backendFolderURL(QStringLiteral("Runtime"))));
    }

    // Starts with the value the state object begins with.
    void record(AppState &state)
    {
        m_steps = {{state.startupProgress(), state.startupPhase(), false}};
        connect(&state, &AppState::changed, this, [this, &state] {
            if (!m_steps.isEmpty() && m_steps.last().progress == state.startupProgress()
                && m_steps.last().phase == state.startupPhase())
                return;
            const bool arrived = !state.libraryMovies().isEmpty() || (state.lastLibraryScanDate() && !state.isScanning());
            m_steps.append({state.startupProgress(), state.startupPhase(), arrived});
        });
    }

    QList<double> progressWithoutLibraryWait() const
    {
        QList<double> values;
        for (const Step &step : m_steps) {
            if (!isLibraryWaitStep(step.progress) && (values.isEmpty() || values.last() != step.progress))
                values.append(step.progress);
        }
        return values;
    }

    bool sawPhase(const QString &phase) const
    {
        return std::any_of(m_steps.begin(), m_steps.end(), [&](const Step &step) { return step.phase == phase; });
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_root.isValid());
        QVERIFY2(!backendPortAnswers(), "port 8000 is taken by something else");
        // One start-up with the real resources installs the runtimes the rounds share.
        storeSettings({});
        Paths::setResourcesFolderOverride(QStringLiteral(ONDREL_TEST_RESOURCES));
        freshDataFolder();
        AppState state;
        QTRY_VERIFY_WITH_TIMEOUT(!state.isStartingUp(), startupWaitMs);
        QVERIFY2(state.componentsReady(), qPrintable(state.backendError().value_or(state.componentsStatusText())));
        m_runtime = AppState::backendFolderURL(QStringLiteral("Runtime"));
    }

    void cleanupTestCase()
    {
        Paths::setDataFolderOverride({});
        Paths::setResourcesFolderOverride({});
    }

    void waits_data()
    {
        QTest::addColumn<bool>("startAtLaunch");
        QTest::addColumn<bool>("withMovieFolder");
        QTest::addColumn<QByteArray>("cachedIndex");
        QTest::addColumn<bool>("serverStarts");
        QTest::addColumn<QList<double>>("progress");

        const QList<double> withoutServerWait{0.02, 0.04, 0.1, 0.2, 0.3, 0.4, 0.5, 0.72, 0.86, 0.92, 0.97, 1.0};
        QTest::newRow("start at launch off, cached library")
            << false << true << libraryWithOneMovie << false << withoutServerWait;
        QTest::newRow("start at launch off, empty library of a finished scan")
            << false << true << emptyLibraryOfAFinishedScan << false << withoutServerWait;
        QTest::newRow("no movie folders") << true << false << QByteArray() << false << withoutServerWait;
        QTest::newRow("start at launch on")
            << true << true << QByteArray() << true
            << QList<double>{0.02, 0.04, 0.1, 0.2, 0.3, 0.4, 0.5, 0.6, 0.72, 0.86, 0.92, 0.97, 1.0};
    }

    void waits()
    {
        QFETCH(bool, startAtLaunch);
        QFETCH(bool, withMovieFolder);
        QFETCH(QByteArray, cachedIndex);
        QFETCH(bool, serverStarts);
        QFETCH(QList<double>, progress);
        QVERIFY2(!backendPortAnswers(), "port 8000 is taken by something else");

        freshDataFolder();
        const QString movies = m_root.filePath(QStringLiteral("round-%1/movies").arg(m_round));
        QVERIFY(QDir().mkpath(movies));
        QMap<QString, QVariant> settings{{ondrel::keys::startAtLaunch, startAtLaunch},
                                         {ondrel::keys::localAccessEnabled, false}};
        if (withMovieFolder)
            settings.insert(ondrel::keys::movieFolders, QStringList{movies});
        storeSettings(settings);
        if (!cachedIndex.isNull())
            writeFile(AppState::backendFolderURL(QStringLiteral("Backend")) + QStringLiteral("/cache/library.json"), cachedIndex);

        {
            AppState state;
            record(state);
            QTRY_VERIFY_WITH_TIMEOUT(!state.isStartingUp(), startupWaitMs);
            QCOMPARE(state.startupPhase(), QStringLiteral("Ready"));

            // The progress never falls back, and takes exactly the steps of its path.
            for (qsizetype i = 1; i < m_steps.size(); ++i)
                QVERIFY2(m_steps[i].progress >= m_steps[i - 1].progress, qPrintable(m_steps[i].phase));
            QCOMPARE(progressWithoutLibraryWait(), progress);
            QVERIFY(!sawPhase(QStringLiteral("Preparing bundled components…")));
            QCOMPARE(sawPhase(QStringLiteral("Starting local server…")), serverStarts);

            // The library wait climbs only while nothing has arrived, and ends at the first
            // look after something has.
            for (const Step &step : std::as_const(m_steps)) {
                if (isLibraryWaitStep(step.progress)) {
                    QVERIFY2(withMovieFolder, "the library wait ran without movie folders");
                    QVERIFY2(!step.libraryArrived, qPrintable(QString::number(step.progress)));
                }
            }
            if (!cachedIndex.isNull())
                QVERIFY(state.lastLibraryScanDate());
            if (cachedIndex == libraryWithOneMovie)
                QCOMPARE(state.libraryMovies().size(), 1);

            QCOMPARE(state.serverProcess() != nullptr, serverStarts);
            QCOMPARE(state.serverRunning(), serverStarts);
            QCOMPARE(backendPortAnswers(), serverStarts);
        }
        // The end of the state object stops its server.
        QTRY_VERIFY_WITH_TIMEOUT(!backendPortAnswers(), 10'000);
    }
};

ONDREL_TEST_MAIN(TestStartupPaths)
#include "tst_StartupPaths.moc"
