#include "models/AppState.h"
#include "platform/Paths.h"
#include "support/AppStateTestAccess.h"
#include "support/BackendTestSwitches.h"
#include "support/TestEnvironment.h"
#include "support/TestHelpers.h"

#include <QJsonDocument>
#include <QPointer>
#include <QProcess>
#include <QSignalSpy>
#include <QUuid>

using ondrel::AppState;
using ondrel::AppStateTestAccess;
using ondrel::platform::Paths;
using ondrel::test::readFile;
using ondrel::test::writeFile;

namespace {

constexpr int waitMs = 20'000;
const QString portLine = QStringLiteral("HTTPS gateway stopped. Check that internal port 8443 is available and that "
                                        "the DuckDNS name points to your public IP.");

} // namespace

// The status command against the real backend: the in-flight guard, a failed exchange, and
// the automatic gateway start, with stand-in gateways in the place of the private Caddy.
class TestRemoteStatusRefresh : public QObject {
    Q_OBJECT

    QTemporaryDir m_root;
    QString m_data;
    int m_round = 0;

    QString backend() const { return m_data + QStringLiteral("/Backend"); }

    // A backend with a saved DuckDNS name that resolves nothing.
    void prepareWithDuckDNS(AppState &state)
    {
        AppStateTestAccess::prepareBackend(state);
        AppStateTestAccess::writeBackendConfig(state);
        const auto saved = AppState::executeManagementCommand(
            backend(), AppState::pythonPath(),
            {{QStringLiteral("command"), QStringLiteral("configure-duckdns")},
             {QStringLiteral("domain"), QStringLiteral("home.duckdns.org")},
             {QStringLiteral("token"), QUuid::createUuid().toString(QUuid::WithoutBraces)}});
        QCOMPARE(saved.value(QStringLiteral("ok")), QJsonValue(true));
    }

    QString runtimeCaddy() const { return m_data + QStringLiteral("/Runtime/caddy"); }

    // A stand-in gateway that notes each launch in a file; returns that file.
    QString installStandIn(const QByteArray &script)
    {
        const QString launches = m_data + QStringLiteral("/launches");
        writeFile(runtimeCaddy(),
                  "#!/bin/sh\necho launched >> '" + QFile::encodeName(launches) + "'\n" + script + '\n');
        QFile::setPermissions(runtimeCaddy(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        return launches;
    }

    static int launchCount(const QString &launches)
    {
        return int(readFile(launches).count('\n'));
    }

    // Everything the automatic start asks for but a gateway that the status sees running.
    void prepareAutomaticStart(AppState &state)
    {
        prepareWithDuckDNS(state);
        AppStateTestAccess::publish(state.startServerAtLaunch, true);
        AppStateTestAccess::publish(state.serverRunning, true);
        AppStateTestAccess::publish(state.componentsReady, true);
    }

    static void awaitStatus(AppState &state)
    {
        state.refreshRemoteStatus();
        QTRY_VERIFY_WITH_TIMEOUT(!state.isRefreshingRemoteStatus(), waitMs);
    }

private slots:
    void initTestCase() { ondrel::test::backendSwitches::skipNameLookup(true); }

    void init()
    {
        m_data = m_root.filePath(QStringLiteral("data-%1/Ondrel").arg(++m_round));
        Paths::setDataFolderOverride(m_data);
        Paths::setResourcesFolderOverride(QStringLiteral(ONDREL_TEST_RESOURCES));
        QDir().mkpath(m_data + QStringLiteral("/Runtime/python/bin"));
        QVERIFY(QFile::link(QStringLiteral("/usr/bin/python3"), AppState::pythonPath()));
    }

    void oneRequestInFlight()
    {
        AppState state(nullptr, AppState::Startup::manual);
        prepareWithDuckDNS(state);
        state.refreshRemoteStatus();
        QVERIFY(state.isRefreshingRemoteStatus());
        QSignalSpy writes(&state, &AppState::changed);
        state.refreshRemoteStatus();
        QCOMPARE(writes.count(), 0);
        QTRY_VERIFY_WITH_TIMEOUT(!state.isRefreshingRemoteStatus(), waitMs);
        QVERIFY(state.duckDNSConfigured());
        QCOMPARE(state.duckDNSDomain(), QStringLiteral("home.duckdns.org"));
        QCOMPARE(state.duckDNSResolvedIP(), QStringLiteral("Not checked"));
        QCOMPARE(state.remoteURL(), QStringLiteral("https://home.duckdns.org"));
        QCOMPARE(state.caddyPath(), m_data + QStringLiteral("/Runtime/caddy"));
        QVERIFY(!state.caddyInstalled());
        QVERIFY(!state.secureRemoteAccessReady());
        QCOMPARE(state.remoteStatusText(), QStringLiteral("Setup incomplete"));
    }

    void failedExchangeKeepsTheFacts()
    {
        AppState state(nullptr, AppState::Startup::manual);
        prepareWithDuckDNS(state);
        state.refreshRemoteStatus();
        QTRY_VERIFY_WITH_TIMEOUT(!state.isRefreshingRemoteStatus(), waitMs);
        QVERIFY(QFile::remove(AppState::pythonPath()));  // the bridge now answers "ok" false

        state.refreshRemoteStatus();
        QTRY_VERIFY_WITH_TIMEOUT(!state.isRefreshingRemoteStatus(), waitMs);
        QCOMPARE(state.remoteStatusText(), QStringLiteral("Could not read status"));
        QVERIFY(state.duckDNSConfigured());
        QCOMPARE(state.remoteURL(), QStringLiteral("https://home.duckdns.org"));
        QCOMPARE(state.remoteActionMessage(), std::optional<QString>());
    }

    void automaticGatewayStart_data()
    {
        QTest::addColumn<bool>("startAtLaunch");
        QTest::addColumn<bool>("serverRunning");
        QTest::addColumn<bool>("componentsReady");
        QTest::addColumn<bool>("started");
        QTest::newRow("all hold") << true << true << true << true;
        QTest::newRow("start at launch off") << false << true << true << false;
        QTest::newRow("server stopped") << true << false << true << false;
        QTest::newRow("components missing") << true << true << false << false;
    }

    void automaticGatewayStart()
    {
        QFETCH(bool, startAtLaunch);
        QFETCH(bool, serverRunning);
        QFETCH(bool, componentsReady);
        QFETCH(bool, started);
        AppState state(nullptr, AppState::Startup::manual);
        prepareWithDuckDNS(state);
        AppStateTestAccess::publish(state.startServerAtLaunch, startAtLaunch);
        AppStateTestAccess::publish(state.serverRunning, serverRunning);
        AppStateTestAccess::publish(state.componentsReady, componentsReady);
        state.refreshRemoteStatus();
        QTRY_VERIFY_WITH_TIMEOUT(!state.isRefreshingRemoteStatus(), waitMs);
        // Without a private Caddy, the start that was asked for says so.
        const std::optional<QString> line =
            started ? std::optional<QString>(QStringLiteral("The HTTPS component is not installed yet. Use Install "
                                                            "Required Components in Setup or Remote Access."))
                    : std::nullopt;
        QCOMPARE(state.remoteActionMessage(), line);
    }

    void ownersStopHoldsAcrossStatusReplies()
    {
        const QString launches = installStandIn("trap 'exit 0' TERM\nwhile :; do sleep 0.1; done");
        AppState state(nullptr, AppState::Startup::manual);
        prepareAutomaticStart(state);
        awaitStatus(state);
        QTRY_VERIFY_WITH_TIMEOUT(state.caddyProcess(), waitMs);
        QPointer<QProcess> gateway = state.caddyProcess();
        QSignalSpy ended(gateway.data(), &QProcess::finished);

        const std::optional<QString> stopped(QStringLiteral("HTTPS gateway stopped."));
        state.stopCaddy();
        QCOMPARE(state.remoteActionMessage(), stopped);
        QVERIFY(ended.wait(waitMs));
        // The replies to the stop, to the gateway's end, to the refresh after its launch, and
        // later ones all find it stopped and leave it so.
        for (int reply = 0; reply < 4; ++reply) {
            awaitStatus(state);
            QVERIFY(!state.caddyRunning());
            QCOMPARE(state.remoteActionMessage(), stopped);
            QVERIFY(!state.caddyProcess());
        }
        QCOMPARE(launchCount(launches), 1);

        // Until the owner starts it again.
        state.startCaddy();
        QTRY_VERIFY_WITH_TIMEOUT(state.caddyProcess(), waitMs);
        QCOMPARE(launchCount(launches), 2);
        state.stopCaddy();
    }

    void gatewayEndingAtOnceIsTriedAFewTimes()
    {
        const QString launches = installStandIn("exit 1");
        AppState state(nullptr, AppState::Startup::manual);
        AppStateTestAccess::setFirstGatewayRelaunchPause(state, std::chrono::milliseconds(20));
        prepareAutomaticStart(state);
        AppStateTestAccess::publish(state.duckDNSConfigured, true);
        AppStateTestAccess::publish(state.caddyInstalled, true);
        AppStateTestAccess::publish(state.caddyPath, runtimeCaddy());

        // The owner's start, and after each end by itself another try, three in all.
        for (const int series : {1, 2}) {
            state.startCaddy();
            QTRY_COMPARE_WITH_TIMEOUT(launchCount(launches), series * 4, waitMs);
            QTRY_VERIFY_WITH_TIMEOUT(!state.caddyProcess() && !state.isRefreshingRemoteStatus(), waitMs);
            QCOMPARE(state.remoteActionMessage(), std::optional<QString>(portLine));
            QVERIFY(state.remoteActionIsError());

            // Then it stays stopped with its line, whatever the status says.
            for (int reply = 0; reply < 3; ++reply) {
                awaitStatus(state);
                QCOMPARE(state.remoteActionMessage(), std::optional<QString>(portLine));
                QVERIFY(state.remoteActionIsError());
                QVERIFY(!state.caddyProcess());
            }
            QCOMPARE(launchCount(launches), series * 4);
        }
    }
};

ONDREL_TEST_MAIN(TestRemoteStatusRefresh)
#include "tst_RemoteStatusRefresh.moc"
