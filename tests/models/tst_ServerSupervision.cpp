/*
 * Drives AppState against a real server process or a bare TCP listener on port 8000 and checks how
 * it launches, restarts, stops, adopts and ends servers, and how it judges a health answer. The
 * tests share that one port, so they must run one after another: init() demands a silent port and
 * builds fresh folders, cleanup() waits until the port is silent again. A launch test publishes a
 * movie folder, calls startServer() and polls the status line, since the launch goes on in the
 * event loop after the call returns.
 */
#include "models/AppState.h"
#include "platform/Paths.h"
#include "support/AppStateTestAccess.h"
#include "support/TestEnvironment.h"
#include "support/TestHelpers.h"

#include <QProcess>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>

using ondrel::test::backendPortAnswers;

using ondrel::AppState;
using ondrel::AppStateTestAccess;
using ondrel::platform::Paths;

namespace {

// Upper limit for a server to start or end; the waits return as soon as their condition holds, so
// only a failing run takes this long.
constexpr int serverWaitMs = 20'000;

// A backend server started by hand, as an earlier run of the application would have left it.
std::unique_ptr<QProcess> startServerIn(const QString &folder)
{
    // The caller owns the process. Destroying a QProcess kills a child that still runs, so a check
    // that fails and returns early leaves no server behind.
    auto process = std::make_unique<QProcess>();
    process->setProgram(QStringLiteral("/usr/bin/python3"));
    // server.py is a relative name, so the working directory set next decides which copy of the
    // backend runs.
    process->setArguments({QStringLiteral("-u"), QStringLiteral("server.py")});
    process->setWorkingDirectory(folder);
    process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // Returns before Python listens; callers poll backendPortAnswers() before relying on the
    // server.
    process->start();
    return process;
}

// Asks with SIGTERM first and kills only after ten seconds without an end. A process that has
// already ended is left alone.
void endProcess(QProcess &process)
{
    if (process.state() == QProcess::NotRunning)
        return;
    process.terminate();
    if (!process.waitForFinished(10'000))
        process.kill();
}

} // namespace

// The real backend on 127.0.0.1:8000, run by a private Python that is Debian's own.
class TestServerSupervision : public QObject {
    Q_OBJECT

    QTemporaryDir m_root;
    QString m_data;
    QString m_movies;
    // Goes up with each init(), also for each row of a data-driven test, so the folders are
    // data-1, data-2 and so on, and no backend, cache or log carries over.
    int m_round = 0;

    QString backend() const { return m_data + QStringLiteral("/Backend"); }

    // startServer() refuses to launch while no folder is selected, so the launching tests call
    // this first.
    void selectMovieFolder(AppState &state) { AppStateTestAccess::publish(state.selectedMovieFolders, QStringList{m_movies}); }

private slots:
    void init()
    {
        // startServer() adopts a server that already answers, so one left on the port would be
        // tested in place of our own.
        QVERIFY2(!backendPortAnswers(), "port 8000 is taken by something else");
        m_data = m_root.filePath(QStringLiteral("data-%1/Ondrel").arg(++m_round));
        m_movies = m_root.filePath(QStringLiteral("movies"));
        QDir().mkpath(m_movies);
        // The overrides come before AppState::pythonPath() is asked for below, so that the link
        // lands under this round's data folder. QFile::link() also needs the parent folder to
        // exist and the name to be free.
        Paths::setDataFolderOverride(m_data);
        Paths::setResourcesFolderOverride(QStringLiteral(ONDREL_TEST_RESOURCES));
        QDir().mkpath(m_data + QStringLiteral("/Runtime/python/bin"));
        QVERIFY(QFile::link(QStringLiteral("/usr/bin/python3"), AppState::pythonPath()));
    }

    void cleanup()
    {
        QTRY_VERIFY_WITH_TIMEOUT(!backendPortAnswers(), serverWaitMs);
    }

    void startWithoutMovieFolders()
    {
        AppState state(nullptr, AppState::Startup::manual);
        state.startServer();
        QCOMPARE(state.backendStatusText(), QStringLiteral("Choose a movie folder first"));
        QCOMPARE(state.backendError(), std::optional<QString>(QStringLiteral("Choose at least one movie folder before starting Ondrel.")));
        QVERIFY(!state.serverRunning());
        QVERIFY(!state.serverProcess());
    }

    void launchRestartAndStop()
    {
        AppState state(nullptr, AppState::Startup::manual);
        selectMovieFolder(state);
        state.startServer();
        // Read before the event loop turns, so this is the line startServer() itself leaves
        // behind; the later states can only be polled for.
        QCOMPARE(state.backendStatusText(), QStringLiteral("Updating backend…"));
        QTRY_COMPARE_WITH_TIMEOUT(state.backendStatusText(), QStringLiteral("Running • scanning library"), serverWaitMs);
        QVERIFY(state.serverRunning());
        QPointer<QProcess> first = state.serverProcess();
        QVERIFY(first);
        QVERIFY(state.refreshTimer());
        QVERIFY(state.hasSleepActivity());
        QVERIFY(QFileInfo(backend() + QStringLiteral("/ondrel-server.log")).size() > 0);
        // Linux shows the environment the child was started with here, as NAME=value entries
        // separated by NUL bytes. It can be read only while the child lives, hence before the
        // restart.
        const QByteArray environment = [&] {
            QFile file(QStringLiteral("/proc/%1/environ").arg(first->processId()));
            file.open(QIODevice::ReadOnly);
            return file.readAll();
        }();
        QVERIFY(environment.split('\0').contains("ONDREL_FFMPEG=" + QFile::encodeName(AppState::ffmpegPath())));

        // The spy has to exist before the restart, or a quick end of the child would go unseen.
        QSignalSpy firstEnded(first.data(), &QProcess::finished);
        state.restartServer();
        QVERIFY(firstEnded.wait(serverWaitMs));
        QCOMPARE(firstEnded.first().at(0).toInt(), 0);
        // There may be no process between the two children, so null is ruled out first. If the old
        // object is deleted, the QPointer turns null and the comparison still holds for the new
        // child.
        QTRY_VERIFY_WITH_TIMEOUT(state.serverProcess() && state.serverProcess() != first, serverWaitMs);
        QTRY_COMPARE_WITH_TIMEOUT(state.backendStatusText(), QStringLiteral("Running • scanning library"), serverWaitMs);

        QPointer<QProcess> second = state.serverProcess();
        QSignalSpy secondEnded(second.data(), &QProcess::finished);
        state.stopServer();
        // The status, timer and sleep activity change within stopServer(), while the child may
        // still be shutting down.
        QCOMPARE(state.backendStatusText(), QStringLiteral("Stopped"));
        QVERIFY(!state.refreshTimer());
        QVERIFY(!state.hasSleepActivity());
        // Created after stopServer() returns, so it counts only changes that come later and not
        // those of the call itself.
        QSignalSpy laterWrites(&state, &AppState::changed);
        QVERIFY(secondEnded.wait(serverWaitMs));
        // The exit code below has a meaning only after a normal exit, so the exit status is
        // checked first.
        QCOMPARE(secondEnded.first().at(1).value<QProcess::ExitStatus>(), QProcess::NormalExit);
        QCOMPARE(secondEnded.first().at(0).toInt(), 0);
        // The end of the child is checked once more a little later; the line stays.
        QTRY_VERIFY_WITH_TIMEOUT(laterWrites.count() > 0, serverWaitMs);
        QCOMPARE(state.backendStatusText(), QStringLiteral("Stopped"));
        QVERIFY(!state.serverRunning());
    }

    // The rebuild with the server running clears the cache once the old server has ended and
    // starts a new one; a start before that end would adopt the old server as it goes away.
    void rebuildWithTheServerRunningStartsANewServer()
    {
        AppState state(nullptr, AppState::Startup::manual);
        selectMovieFolder(state);
        state.startServer();
        QTRY_COMPARE_WITH_TIMEOUT(state.backendStatusText(), QStringLiteral("Running • scanning library"), serverWaitMs);
        QPointer<QProcess> first = state.serverProcess();
        QVERIFY(first);
        // Kept as a number because the process object may be gone by the time the ids are
        // compared.
        const qint64 firstId = first->processId();
        const QString cache = backend() + QStringLiteral("/cache");
        ondrel::test::writeFile(cache + QStringLiteral("/stale.json"), "{}");

        QSignalSpy firstEnded(first.data(), &QProcess::finished);
        state.clearAndRebuildCache();
        QCOMPARE(state.backendStatusText(), QStringLiteral("Stopped"));
        QVERIFY(firstEnded.wait(serverWaitMs));
        QTRY_VERIFY_WITH_TIMEOUT(state.serverProcess() && state.serverProcess()->processId() != firstId, serverWaitMs);
        QPointer<QProcess> second = state.serverProcess();
        QCOMPARE(state.diagnosticsMessage(),
                 std::optional<QString>(QStringLiteral("Library cache cleared. Ondrel is rebuilding it from your movie folders.")));
        QVERIFY(!QFileInfo::exists(cache + QStringLiteral("/stale.json")));
        QTRY_COMPARE_WITH_TIMEOUT(state.backendStatusText(), QStringLiteral("Running • scanning library"), serverWaitMs);
        QVERIFY(state.serverRunning());
        // The new child is the one that answers, and it stays.
        QVERIFY(backendPortAnswers());
        QCOMPARE(state.serverProcess(), second.data());
        QCOMPARE(second->state(), QProcess::Running);
    }

    void adoptsAnAnsweringServer()
    {
        {
            AppState installer(nullptr, AppState::Startup::manual);
            AppStateTestAccess::prepareBackend(installer);
        }
        std::unique_ptr<QProcess> earlier = startServerIn(backend());
        // The earlier server must answer before startServer() runs, or there would be nothing to
        // adopt.
        QTRY_VERIFY_WITH_TIMEOUT(backendPortAnswers(), serverWaitMs);

        AppState state(nullptr, AppState::Startup::manual);
        selectMovieFolder(state);
        state.startServer();
        QTRY_COMPARE_WITH_TIMEOUT(state.backendStatusText(), QStringLiteral("Running • scanning library"), serverWaitMs);
        QVERIFY(state.serverRunning());
        // Running without a process of its own is what marks an adopted server.
        QVERIFY(!state.serverProcess());

        // An adopted server is not ours to stop.
        state.stopServer();
        QCOMPARE(state.backendStatusText(), QStringLiteral("Stopped"));
        QVERIFY(backendPortAnswers());
        QCOMPARE(earlier->state(), QProcess::Running);
        endProcess(*earlier);
    }

    void childThatFailsShowsStoppedUnexpectedly()
    {
        // Something that holds the port but never answers HTTP: the child cannot bind and exits 1.
        QTcpServer squatter;
        // Must stay open until the status has been seen; once the port is free, a child could bind
        // and run.
        QVERIFY(squatter.listen(QHostAddress::Any, 8000));
        AppState state(nullptr, AppState::Startup::manual);
        selectMovieFolder(state);
        state.startServer();
        QTRY_COMPARE_WITH_TIMEOUT(state.backendStatusText(), QStringLiteral("Stopped unexpectedly"), serverWaitMs);
        QVERIFY(!state.serverRunning());
        QVERIFY(!state.serverProcess());
        squatter.close();
    }

    void staleListenerIsEndedOnlyWhenItIsOurs()
    {
        {
            AppState installer(nullptr, AppState::Startup::manual);
            AppStateTestAccess::prepareBackend(installer);
        }
        // Holds the same backend files as backend(), so the two servers below differ only in the
        // folder they run from.
        const QString elsewhere = m_root.filePath(QStringLiteral("elsewhere-%1").arg(m_round));
        QVERIFY(QDir().mkpath(elsewhere));
        for (const QString &name : QDir(backend()).entryList({QStringLiteral("*.py")}, QDir::Files))
            QFile::copy(backend() + u'/' + name, elsewhere + u'/' + name);
        // QFile::copy() handles single files only, so the package folder goes through cp;
        // execute() blocks until the copy is complete.
        QProcess::execute(QStringLiteral("cp"), {QStringLiteral("-r"), backend() + QStringLiteral("/ondrel_backend"), elsewhere});

        AppState state(nullptr, AppState::Startup::manual);
        std::unique_ptr<QProcess> foreign = startServerIn(elsewhere);
        QTRY_VERIFY_WITH_TIMEOUT(backendPortAnswers(), serverWaitMs);
        QVERIFY(!AppStateTestAccess::terminateStaleBackendListener(state));
        // False means still running after half a second, which gives a wrongly sent signal time to
        // take effect.
        QVERIFY(!foreign->waitForFinished(500));
        endProcess(*foreign);
        // Without this wait our server might fail to bind while the foreign one still answered the
        // next poll.
        QTRY_VERIFY_WITH_TIMEOUT(!backendPortAnswers(), serverWaitMs);

        std::unique_ptr<QProcess> ours = startServerIn(backend());
        QTRY_VERIFY_WITH_TIMEOUT(backendPortAnswers(), serverWaitMs);
        QVERIFY(AppStateTestAccess::terminateStaleBackendListener(state));
        QVERIFY(ours->waitForFinished(serverWaitMs));
        QCOMPARE(ours->exitCode(), 0);
    }

    void healthCheckAnswers_data()
    {
        QTest::addColumn<int>("status"); // 0: accept and stay silent; -1: nothing listens
        QTest::addColumn<bool>("healthy");
        // The healthy range is 200 to 399; 199 and 400 test the values just outside it.
        QTest::newRow("200") << 200 << true;
        QTest::newRow("302") << 302 << true;
        QTest::newRow("399") << 399 << true;
        QTest::newRow("199") << 199 << false;
        QTest::newRow("400") << 400 << false;
        QTest::newRow("500") << 500 << false;
        QTest::newRow("silent") << 0 << false;
        QTest::newRow("closed port") << -1 << false;
    }

    void healthCheckAnswers()
    {
        QFETCH(int, status);
        QFETCH(bool, healthy);
        QTcpServer server;
        QList<QTcpSocket *> clients;
        if (status >= 0) {
            QVERIFY(server.listen(QHostAddress::LocalHost, 8000));
            connect(&server, &QTcpServer::newConnection, this, [&] {
                QTcpSocket *client = server.nextPendingConnection();
                clients << client;
                if (status == 0)
                    return;
                // Runs after the outer lambda has returned, so the client pointer is captured by
                // value; a reference to that local would dangle.
                connect(client, &QTcpSocket::readyRead, client, [client, status] {
                    client->readAll();
                    client->write(QStringLiteral("HTTP/1.1 %1 Whatever\r\nLocation: /login\r\nContent-Length: 0\r\n\r\n")
                                      .arg(status)
                                      .toLatin1());
                });
            });
        }
        AppState state(nullptr, AppState::Startup::manual);
        // Stays empty until the callback runs, which keeps "no answer yet" apart from the false
        // that five rows expect.
        std::optional<bool> answer;
        AppStateTestAccess::checkLocalServerHealth(state, [&](bool result) { answer = result; });
        // In the silent row nothing ever replies, so the check has to give up by itself within
        // this limit.
        QTRY_VERIFY_WITH_TIMEOUT(answer.has_value(), 10'000);
        QCOMPARE(*answer, healthy);
    }
};

ONDREL_TEST_MAIN(TestServerSupervision)
#include "tst_ServerSupervision.moc"
