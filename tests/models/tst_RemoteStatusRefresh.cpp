#include "models/AppState.h"
#include "platform/Paths.h"
#include "support/AppStateTestAccess.h"
#include "support/BackendTestSwitches.h"
#include "support/TestEnvironment.h"
#include "support/TestHelpers.h"

#include <QJsonDocument>
#include <QSignalSpy>
#include <QUuid>

using ondrel::AppState;
using ondrel::AppStateTestAccess;
using ondrel::platform::Paths;

namespace {

constexpr int waitMs = 20'000;

} // namespace

// The status command against the real backend: the in-flight guard, a failed exchange, and
// the automatic gateway start.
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
};

ONDREL_TEST_MAIN(TestRemoteStatusRefresh)
#include "tst_RemoteStatusRefresh.moc"
