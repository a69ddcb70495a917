/*
 * Drives AppState's HTTPS gateway from the start request to its end and checks the line shown to
 * the user, the error flag, the held process and the running flag. Several tests publish the
 * gateway's preconditions straight into the state and put a short shell script in Caddy's place,
 * so that a chosen kind of end can be produced at will; the last one runs the real Caddy over a
 * running backend and fetches a page through it. Ports 8000 and 8443 are fixed, so init demands
 * that both are free and cleanup waits until they are free again.
 */
#include "models/AppState.h"
#include "platform/Paths.h"
#include "support/AppStateTestAccess.h"
#include "support/BackendTestSwitches.h"
#include "support/TestEnvironment.h"
#include "support/TestHelpers.h"
#include "support/TlsFetch.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QProcess>
#include <QSignalSpy>
#include <QSslConfiguration>

using ondrel::AppState;
using ondrel::AppStateTestAccess;
using ondrel::platform::Paths;
using ondrel::test::backendPortAnswers;
using ondrel::test::Fetched;
using ondrel::test::fetchTrusting;
using ondrel::test::readFile;
using ondrel::test::writeFile;

namespace {

// An upper limit for the waits, not a delay: they return as soon as their condition holds.
constexpr int waitMs = 20'000;
// Expected whenever a gateway ends with a non-zero exit code, whatever the real cause was.
const QString portLine = QStringLiteral("HTTPS gateway stopped. Check that internal port 8443 is available and that "
                                        "the DuckDNS name points to your public IP.");
// Expected from stopCaddy when the state holds no gateway process of its own.
const QString outsideLine = QStringLiteral("Caddy appears to be running outside Ondrel, so this build will not stop "
                                           "it automatically.");

// Makes a bare TCP connection without a TLS handshake, so true means only that something listens
// on the port, not that HTTPS works.
bool gatewayPortAnswers()
{
    QTcpSocket socket;
    socket.connectToHost(QStringLiteral("127.0.0.1"), 8443);
    return socket.waitForConnected(200);
}

// Adds keys to the backend's settings file, keeping the others.
void setBackendConfig(const QString &backend, const QJsonObject &changes)
{
    const QString path = backend + QStringLiteral("/fassino-config.json");
    // Text that is not a JSON object parses to an empty one, and the file then ends up with the
    // changes alone.
    QJsonObject config = QJsonDocument::fromJson(readFile(path)).object();
    for (auto it = changes.begin(); it != changes.end(); ++it)
        config.insert(it.key(), it.value());
    writeFile(path, QJsonDocument(config).toJson());
}

// Linux only. The kernel gives the variables as NAME=value entries separated by NUL bytes, which
// the caller splits, and the process must still be running when this is read.
QByteArray environmentOf(qint64 pid)
{
    return readFile(QStringLiteral("/proc/%1/environ").arg(pid));
}

} // namespace

// The private Caddy as the application runs it: the real one on loopback port 8443 in front of
// the real backend, and small stand-in gateways for the ways a gateway ends.
class TestHttpsGateway : public QObject {
    Q_OBJECT

    QTemporaryDir m_root;
    // Set by init for each run; the path helpers below build on it and mean nothing before that.
    QString m_data;
    // Goes up before each test function and each data row, so that none of them meets files left
    // by an earlier one.
    int m_round = 0;

    QString backend() const { return m_data + QStringLiteral("/Backend"); }
    QString runtimeCaddy() const { return m_data + QStringLiteral("/Runtime/caddy"); }

    // A stand-in gateway: a shell script in the place of the private Caddy.
    void installStandIn(const QByteArray &script)
    {
        writeFile(runtimeCaddy(), "#!/bin/sh\n" + script + '\n');
        // The execute bit is what lets the script be launched as a program through its #!/bin/sh
        // line.
        QFile::setPermissions(runtimeCaddy(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    // The state of a prepared data folder, with the gateway's preconditions as a status reply
    // would leave them.
    void prepareGateway(AppState &state, bool loopbackSwitch = true)
    {
        AppStateTestAccess::prepareBackend(state);
        AppStateTestAccess::writeBackendConfig(state);
        // Set on each call, to off as well as on, because the switch lives outside the state
        // object and could otherwise carry over from an earlier row.
        ondrel::test::backendSwitches::useLoopbackGateway(loopbackSwitch);
        AppStateTestAccess::publish(state.startServerAtLaunch, false);
        // These facts let startCaddy pass its own checks without asking the backend first. A later
        // status refresh can overwrite them, so a test that refreshes has to publish again what it
        // still needs.
        AppStateTestAccess::publish(state.caddyInstalled, true);
        AppStateTestAccess::publish(state.caddyPath, runtimeCaddy());
        AppStateTestAccess::publish(state.duckDNSConfigured, true);
    }

private slots:
    void init()
    {
        // A foreign listener on either port would make the port checks in the tests answer for the
        // wrong process, so the run stops here with a clear reason.
        QVERIFY2(!backendPortAnswers(), "port 8000 is taken by something else");
        QVERIFY2(!gatewayPortAnswers(), "port 8443 is taken by something else");
        m_data = m_root.filePath(QStringLiteral("data-%1/Ondrel").arg(++m_round));
        Paths::setDataFolderOverride(m_data);
        Paths::setResourcesFolderOverride(QStringLiteral(ONDREL_TEST_RESOURCES));
        QDir().mkpath(m_data + QStringLiteral("/Runtime/python/bin"));
        // Puts the system's Python where AppState looks for its own. The folder is made first
        // because QFile::link creates none, and the link would fail if one already existed, which
        // the fresh data folder rules out.
        QVERIFY(QFile::link(QStringLiteral("/usr/bin/python3"), AppState::pythonPath()));
    }

    void cleanup()
    {
        // Processes may need a moment to close their ports after a test has ended, and the next
        // init fails at once on a port that is still taken.
        QTRY_VERIFY_WITH_TIMEOUT(!backendPortAnswers() && !gatewayPortAnswers(), waitMs);
    }

    void refusedStarts_data()
    {
        QTest::addColumn<bool>("running");
        QTest::addColumn<bool>("installed");
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("duckDNS");
        QTest::addColumn<QString>("line");
        QTest::addColumn<bool>("isError");
        const QString caddy = QStringLiteral("/opt/caddy");
        const QString notInstalled = QStringLiteral("The HTTPS component is not installed yet. Use Install Required "
                                                    "Components in Setup or Remote Access.");
        // All the other conditions are met here, so the running flag alone decides, and the
        // refusal is not shown as an error.
        QTest::newRow("already running") << true << true << caddy << true
                                         << QStringLiteral("HTTPS gateway is already running.") << false;
        QTest::newRow("not installed") << false << false << caddy << true << notInstalled << true;
        // The installed flag is not enough by itself: with an empty path the user gets the same
        // line as with no component at all.
        QTest::newRow("installed without a path") << false << true << QString() << true << notInstalled << true;
        QTest::newRow("no DuckDNS name") << false << true << caddy << false
                                         << QStringLiteral("Configure your DuckDNS address before starting HTTPS.")
                                         << true;
    }

    void refusedStarts()
    {
        QFETCH(bool, running);
        QFETCH(bool, installed);
        QFETCH(QString, path);
        QFETCH(bool, duckDNS);
        QFETCH(QString, line);
        QFETCH(bool, isError);
        AppState state(nullptr, AppState::Startup::manual);
        AppStateTestAccess::publish(state.caddyRunning, running);
        AppStateTestAccess::publish(state.caddyInstalled, installed);
        AppStateTestAccess::publish(state.caddyPath, path);
        AppStateTestAccess::publish(state.duckDNSConfigured, duckDNS);
        // An older line is in place so that the comparison below proves the refusal replaces it.
        AppStateTestAccess::publish(state.remoteActionMessage, QStringLiteral("earlier line"));
        state.startCaddy();
        QCOMPARE(state.remoteActionMessage(), std::optional<QString>(line));
        QCOMPARE(state.remoteActionIsError(), isError);
        // The refusal is checked without any wait: startCaddy must decide it before it returns and
        // must launch nothing.
        QVERIFY(!state.caddyProcess());
    }

    void gatewayEndsOnItsOwn_data()
    {
        const QString refusedLine =
            QStringLiteral("Could not prepare the Caddy configuration: save your DuckDNS name first.");
        QTest::addColumn<QByteArray>("script");
        QTest::addColumn<bool>("loopbackSwitch");
        QTest::addColumn<bool>("loopbackInSettingsFile");
        QTest::addColumn<QString>("line");
        QTest::addColumn<bool>("isError");
        QTest::newRow("exits 1: the port line") << QByteArray("exit 1") << true << false << portLine << true;
        QTest::newRow("exits 0: the line stays") << QByteArray("exit 0") << true << false
                                                 << QStringLiteral("Starting HTTPS gateway…") << false;
        // With the switch off, the preparation demands a saved DuckDNS name. The published flag
        // gets startCaddy past its own check but supplies no name, so the start ends with this
        // line whatever the script would do.
        QTest::newRow("configuration refused") << QByteArray("exit 0") << false << false << refusedLine << true;
        // The settings file, which a restored backup can write, cannot switch the test gateway on.
        QTest::newRow("loopback asked by the settings file") << QByteArray("exit 0") << false << true << refusedLine
                                                             << true;
    }

    void gatewayEndsOnItsOwn()
    {
        QFETCH(QByteArray, script);
        QFETCH(bool, loopbackSwitch);
        QFETCH(bool, loopbackInSettingsFile);
        QFETCH(QString, line);
        QFETCH(bool, isError);
        installStandIn(script);
        AppState state(nullptr, AppState::Startup::manual);
        prepareGateway(state, loopbackSwitch);
        // Comes after prepareGateway, which writes the same file, so that the added key is in
        // place when the start reads its configuration.
        if (loopbackInSettingsFile)
            setBackendConfig(backend(), {{QStringLiteral("gatewayLoopbackTest"), true}});

        state.startCaddy();
        QTRY_COMPARE_WITH_TIMEOUT(state.remoteActionMessage(), std::optional<QString>(line), waitMs);
        QCOMPARE(state.remoteActionIsError(), isError);
        // The held process has to be gone and the status refresh finished before the stop below,
        // which is meant to meet a gateway that has already ended.
        QTRY_VERIFY_WITH_TIMEOUT(!state.caddyProcess(), waitMs);
        QTRY_VERIFY_WITH_TIMEOUT(!state.isRefreshingRemoteStatus(), waitMs);
        QVERIFY(!state.caddyRunning());

        // Stopping a gateway that already ended signals nothing of ours.
        state.stopCaddy();
        QCOMPARE(state.remoteActionMessage(), std::optional<QString>(outsideLine));
        QVERIFY(state.remoteActionIsError());
    }

    void launchFailureKeepsNoProcess()
    {
        // Plain text without a #! line, and no execute permission is set as installStandIn does,
        // so the launch itself fails rather than the running program.
        writeFile(runtimeCaddy(), "not a program");
        AppState state(nullptr, AppState::Startup::manual);
        prepareGateway(state);
        state.startCaddy();
        QTRY_VERIFY_WITH_TIMEOUT(state.remoteActionMessage()
                                     && state.remoteActionMessage()->startsWith(QStringLiteral("Could not start Caddy: ")),
                                 waitMs);
        // The message must be longer than its prefix, which means that a cause follows it.
        QVERIFY(state.remoteActionMessage()->size() > QStringLiteral("Could not start Caddy: ").size());
        QVERIFY(state.remoteActionIsError());
        QVERIFY(!state.caddyProcess());
    }

    // Stops a gateway that is slow to end and starts another meanwhile. The script leaves with
    // exit code 1 about three seconds after the TERM signal, so if that late end were taken for
    // the second gateway's, the held process would be lost and the port line would appear.
    void staleGatewayEndLeavesTheNewOne()
    {
        // Ends a few seconds after it is asked to, so that a new gateway starts first.
        installStandIn("trap 'sleep 3; exit 1' TERM\nwhile :; do sleep 0.1; done");
        AppState state(nullptr, AppState::Startup::manual);
        prepareGateway(state);

        state.startCaddy();
        QTRY_VERIFY_WITH_TIMEOUT(state.caddyProcess(), waitMs);
        // A QPointer becomes null when its object is deleted, so the comparisons further down
        // cannot use a dangling address.
        QPointer<QProcess> first = state.caddyProcess();
        // Attached before the stop, so that the end of the first gateway cannot slip by
        // unrecorded.
        QSignalSpy firstEnded(first.data(), &QProcess::finished);
        state.stopCaddy();
        QCOMPARE(state.remoteActionMessage(), std::optional<QString>(QStringLiteral("HTTPS gateway stopped.")));
        // The stop lets go of the process at once, long before it has ended, and this is what
        // makes room for the next start.
        QVERIFY(!state.caddyProcess());

        // Two starts before the first answer: one launch only.
        state.startCaddy();
        state.startCaddy();
        QTRY_VERIFY_WITH_TIMEOUT(state.caddyProcess(), waitMs);
        QPointer<QProcess> second = state.caddyProcess();
        QVERIFY(second != first);
        // The wait counts only a signal that arrives after this call, so the second gateway must
        // be up while the first is still in its three seconds of sleep. Shortening that sleep can
        // make this line fail.
        QVERIFY(firstEnded.wait(waitMs));
        QTRY_VERIFY_WITH_TIMEOUT(!state.isRefreshingRemoteStatus(), waitMs);
        QCOMPARE(state.caddyProcess(), second.data());
        QCOMPARE(state.remoteActionMessage(), std::optional<QString>(QStringLiteral("Starting HTTPS gateway…")));
        // Exactly one child process means two things: the first one has been deleted after its
        // end, and the doubled start produced no extra one.
        QCOMPARE(state.findChildren<QProcess *>().count(), 1);

        // The held one can still be stopped; its late non-zero end replaces the stop line.
        state.stopCaddy();
        QCOMPARE(state.remoteActionMessage(), std::optional<QString>(QStringLiteral("HTTPS gateway stopped.")));
        QTRY_COMPARE_WITH_TIMEOUT(state.remoteActionMessage(), std::optional<QString>(portLine), waitMs);
    }

    // Covers the gap in which a gateway is on its way but caddyRunning is still false, first
    // before the process exists and then after its launch. The script loops without opening a
    // port, so it stays alive while the extra start is tried.
    void startWhileALaunchIsUnconfirmedLaunchesNothing()
    {
        installStandIn("while :; do sleep 0.1; done");
        AppState state(nullptr, AppState::Startup::manual);
        prepareGateway(state);
        state.startCaddy();
        // Asked again while the first start writes its configuration, and once it has launched
        // but before the status has seen the gateway running.
        state.startCaddy();
        // Neither call has written a line yet, since the configuration is still being prepared
        // after startCaddy returns.
        QCOMPARE(state.remoteActionMessage(), std::optional<QString>());
        QTRY_VERIFY_WITH_TIMEOUT(state.caddyProcess(), waitMs);
        QPointer<QProcess> launched = state.caddyProcess();
        QCOMPARE(state.remoteActionMessage(), std::optional<QString>(QStringLiteral("Starting HTTPS gateway…")));
        // The flag follows the status and not the launch. The next start therefore cannot be
        // turned away as already running, and the unchanged line after it shows that it was
        // ignored silently.
        QVERIFY(!state.caddyRunning());
        state.startCaddy();
        QCOMPARE(state.remoteActionMessage(), std::optional<QString>(QStringLiteral("Starting HTTPS gateway…")));
        QTRY_VERIFY_WITH_TIMEOUT(!state.isRefreshingRemoteStatus(), waitMs);
        // Checked again after the refresh, because a status that does not see the gateway running
        // must not drop the held process either.
        QCOMPARE(state.caddyProcess(), launched.data());
        QCOMPARE(state.findChildren<QProcess *>().count(), 1);
        state.stopCaddy();
    }

    // Goes through the whole path with the real programs: server start, installed facts, gateway
    // start, a trusted page fetch, a stop, and at last the end of the application with a gateway
    // still running.
    void servesTheBackendOverHttpsOnLoopback()
    {
        // Needs Caddy at /usr/bin/caddy. Making the link does not check its target, so a missing
        // program would show only in the steps that follow.
        QVERIFY(QFile::link(QStringLiteral("/usr/bin/caddy"), runtimeCaddy()));
        const QString movies = m_root.filePath(QStringLiteral("movies"));
        QDir().mkpath(movies);
        // Held by pointer so that the test can destroy the state itself at the end and look at
        // what is left.
        auto state = std::make_unique<AppState>(nullptr, AppState::Startup::manual);
        AppStateTestAccess::publish(state->selectedMovieFolders, QStringList{movies});
        state->startServer();
        QTRY_VERIFY_WITH_TIMEOUT(state->serverRunning() && backendPortAnswers(), waitMs);
        prepareGateway(*state);

        // The installed facts come from the backend's status.
        AppStateTestAccess::publish(state->caddyInstalled, false);
        // The flag was just set to false, so a true value after this refresh can only have come
        // from the status.
        state->refreshRemoteStatus();
        QTRY_VERIFY_WITH_TIMEOUT(!state->isRefreshingRemoteStatus(), waitMs);
        QVERIFY(state->caddyInstalled());
        QCOMPARE(state->caddyPath(), runtimeCaddy());
        // No DuckDNS name is saved in this test, so the refresh may have taken the flag back, and
        // startCaddy refuses without it.
        AppStateTestAccess::publish(state->duckDNSConfigured, true);

        state->startCaddy();
        QTRY_COMPARE_WITH_TIMEOUT(state->remoteActionMessage(),
                                  std::optional<QString>(QStringLiteral("Starting HTTPS gateway…")), waitMs);
        QVERIFY(state->caddyProcess());
        QVERIFY(!state->caddyRunning());
        // The test asks for no refresh here: the start itself has to bring about the status update
        // that finds the gateway running.
        QTRY_VERIFY_WITH_TIMEOUT(state->caddyRunning(), waitMs);

        const QByteArray environment = environmentOf(state->caddyProcess()->processId());
        const QList<QByteArray> variables = environment.split('\0');
        // Both XDG folders must lie in the test's data folder, which keeps Caddy's certificates
        // and settings apart from the user's own, while HOME is passed on unchanged.
        QVERIFY(variables.contains("XDG_DATA_HOME=" + QFile::encodeName(m_data + QStringLiteral("/CaddyXDGData"))));
        QVERIFY(variables.contains("XDG_CONFIG_HOME=" + QFile::encodeName(m_data + QStringLiteral("/CaddyXDGConfig"))));
        QVERIFY(variables.contains("HOME=" + qgetenv("HOME")));

        // Caddy keeps the root certificate of its local authority below its data folder, so this
        // path follows from the XDG_DATA_HOME checked above.
        const QString root = m_data + QStringLiteral("/CaddyXDGData/caddy/pki/authorities/local/root.crt");
        Fetched page;
        // Repeated because the listener and its certificate may need a moment. The assignment
        // inside the condition keeps the last reply for the check of its body.
        QTRY_VERIFY_WITH_TIMEOUT((page = fetchTrusting(QStringLiteral("https://localhost:8443/login"), root)).status == 200,
                                 waitMs);
        // A status of 200 could come from the gateway alone; this text shows that the login page
        // behind it came through.
        QVERIFY2(page.body.contains("Sign in to watch."), page.body.constData());
        // Without the authority's root the same address is refused.
        QCOMPARE(fetchTrusting(QStringLiteral("https://localhost:8443/login"), QString()).status, 0);
        QVERIFY(QFileInfo(backend() + QStringLiteral("/ondrel-caddy.log")).size() > 0);

        QPointer<QProcess> gateway = state->caddyProcess();
        // Taken before the stop, because stopCaddy clears the state's pointer at once while the
        // process is still closing.
        QSignalSpy ended(gateway.data(), &QProcess::finished);
        state->stopCaddy();
        QCOMPARE(state->remoteActionMessage(), std::optional<QString>(QStringLiteral("HTTPS gateway stopped.")));
        QVERIFY(!state->remoteActionIsError());
        QVERIFY(!state->caddyProcess());
        QVERIFY(!state->caddyRunning());
        QVERIFY(ended.wait(waitMs));
        // The first argument of finished is the exit code. Zero is what lets the stop line stay,
        // since a non-zero end would replace it with the port line.
        QCOMPARE(ended.first().at(0).toInt(), 0);
        QTRY_VERIFY_WITH_TIMEOUT(!state->isRefreshingRemoteStatus(), waitMs);
        QCOMPARE(state->remoteActionMessage(), std::optional<QString>(QStringLiteral("HTTPS gateway stopped.")));
        QVERIFY(!gatewayPortAnswers());
        // The refresh asked for at the stop may have seen the gateway still closing.
        state->refreshRemoteStatus();
        QTRY_VERIFY_WITH_TIMEOUT(!state->isRefreshingRemoteStatus(), waitMs);
        QVERIFY(!state->caddyRunning());

        // A quitting application ends the gateway it started, as it does the server.
        AppStateTestAccess::publish(state->duckDNSConfigured, true);
        state->startCaddy();
        // Waiting for the port as well makes sure that the quit below meets a gateway that is
        // already listening.
        QTRY_VERIFY_WITH_TIMEOUT(state->caddyProcess() && gatewayPortAnswers(), waitMs);
        // Read before the reset, which destroys the process object along with the state.
        const qint64 pid = state->caddyProcess()->processId();
        state.reset();
        // There is no wait here on purpose: destroying the state has to end the gateway and also
        // collect its exit, as a process that ended but was not waited for would still have its
        // /proc entry.
        QVERIFY(!QFileInfo::exists(QStringLiteral("/proc/%1").arg(pid)));
        QVERIFY(!gatewayPortAnswers());
    }
};

ONDREL_TEST_MAIN(TestHttpsGateway)
#include "tst_HttpsGateway.moc"
