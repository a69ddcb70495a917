/*
 * Tests how AppState saves a DuckDNS name and token, updates the record and then, under the right
 * conditions, starts the gateway. The real backend runs under the system's Python and sends its
 * update to UpdateService, a small HTTP server on loopback that records request lines and gives a
 * fixed answer. Each test calls prepare before any DuckDNS action, because that is what points the
 * backend at the local server. Results are read from three places: the AppState getters, the
 * messages collected by recordLines and the requests the server received. Both the state and the
 * server depend on this thread's event loop, so the tests wait with the QTRY macros.
 */
#include "models/AppState.h"
#include "platform/Paths.h"
#include "platform/SettingsStore.h"
#include "support/AppStateTestAccess.h"
#include "support/BackendTestSwitches.h"
#include "support/TestEnvironment.h"
#include "support/TestHelpers.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUuid>

using ondrel::AppState;
using ondrel::AppStateTestAccess;
using ondrel::platform::Paths;
using ondrel::test::readFile;
using ondrel::test::writeFile;
namespace backendSwitches = ondrel::test::backendSwitches;

namespace {

// An upper bound, not a delay: the QTRY macros go on as soon as their condition holds. It leaves
// room for starting Python processes.
constexpr int waitMs = 20'000;
const QString savedLine = QStringLiteral("DuckDNS settings saved for home.duckdns.org.");
const QString updatedLine = QStringLiteral("DuckDNS updated: home.duckdns.org points to this network's public address.");
const QString refusedLine = QStringLiteral("DuckDNS refused the update of home.duckdns.org. Check that the name and the "
                                           "token match your DuckDNS account.");
// Also the sign that a gateway start was attempted: the component is absent in these tests, so the
// attempt ends with this line.
const QString notInstalledLine = QStringLiteral("The HTTPS component is not installed yet. Use Install Required "
                                                "Components in Setup or Remote Access.");

// The DuckDNS update service as the backend reaches it, on loopback: answers "OK" or "KO".
class UpdateService : public QTcpServer {
public:
    explicit UpdateService(QByteArray answer) : m_answer(std::move(answer))
    {
        // No port is given, so the system picks a free one and several servers can run side by
        // side. Callers read it back from serverPort().
        listen(QHostAddress::LocalHost);
        connect(this, &QTcpServer::newConnection, this, [this] {
            // One newConnection signal may stand for several waiting connections, so they are
            // taken until none is left.
            while (QTcpSocket *socket = nextPendingConnection()) {
                // The socket is the context object, so the handler goes away together with it.
                connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                    const QByteArray request = socket->readAll();
                    if (!request.contains("\r\n\r\n"))
                        return;
                    // The name and token travel in the query of the request line, so that line is
                    // all the tests need to keep.
                    requests.append(request.left(request.indexOf("\r\n")));
                    socket->write("HTTP/1.1 200 OK\r\nContent-Length: " + QByteArray::number(m_answer.size())
                                  + "\r\nConnection: close\r\n\r\n" + m_answer);
                    // Closes only after the pending answer has been written out.
                    socket->disconnectFromHost();
                });
            }
        });
    }
    QList<QByteArray> requests;  // request lines

private:
    QByteArray m_answer;
};

} // namespace

// Saving the DuckDNS name and token and updating the record, through the real backend, with a
// stand-in update service on 127.0.0.1.
class TestDuckDNSConfiguration : public QObject {
    Q_OBJECT

    QTemporaryDir m_root;
    QString m_data;
    int m_round = 0;
    // Random for each test object, so finding it in a request or a file can only stem from this
    // run. Without braces it has the form of a UUID, which the backend accepts as a token;
    // "not-a-token" is refused.
    const QString m_token = QUuid::createUuid().toString(QUuid::WithoutBraces);

    QString backend() const { return m_data + QStringLiteral("/Backend"); }

    // A prepared backend that asks the stand-in and resolves no names.
    void prepare(AppState &state, const UpdateService &service)
    {
        // The configuration is written here, so a test that edits the file must do so after
        // prepare.
        AppStateTestAccess::prepareBackend(state);
        AppStateTestAccess::writeBackendConfig(state);
        backendSwitches::sendDuckDNSUpdatesTo(service.serverPort());
        // Keeps a server start from mixing its own messages into the ones being recorded.
        AppStateTestAccess::publish(state.startServerAtLaunch, false);
    }

    // Every line the remote action line showed, in order.
    static QStringList *recordLines(AppState &state, QObject *owner)
    {
        auto *lines = new QStringList;
        // The owner frees the list and, as context of the second connection, also ends the
        // recording. Tests declare it after state, so it goes first and the lambda never outlives
        // the state it refers to. The pointer returned is valid only while the owner lives.
        connect(owner, &QObject::destroyed, [lines] { delete lines; });
        connect(&state, &AppState::changed, owner, [&state, lines] {
            const std::optional<QString> line = state.remoteActionMessage();
            // The changed signal is not specific to this message, so the same line may be seen
            // many times in a row. It is kept once, and an absent message adds nothing.
            if (line && (lines->isEmpty() || lines->last() != *line))
                lines->append(*line);
        });
        return lines;
    }

private slots:
    // Set once for all tests, so that no result depends on the DNS of the machine running them.
    void initTestCase() { backendSwitches::skipNameLookup(true); }

    void init()
    {
        ondrel::test::storeSettings();
        // A new folder for each test row, so a name or token saved by one is not found by the
        // next.
        m_data = m_root.filePath(QStringLiteral("data-%1/Ondrel").arg(++m_round));
        Paths::setDataFolderOverride(m_data);
        Paths::setResourcesFolderOverride(QStringLiteral(ONDREL_TEST_RESOURCES));
        QDir().mkpath(m_data + QStringLiteral("/Runtime/python/bin"));
        // pythonPath() follows the data folder override, so the override and the bin folder must
        // both be in place before the link is made.
        QVERIFY(QFile::link(QStringLiteral("/usr/bin/python3"), AppState::pythonPath()));
    }

    void saveThenUpdateThenStatus()
    {
        UpdateService service("OK");
        AppState state(nullptr, AppState::Startup::manual);
        prepare(state, service);
        // Confirmed beforehand, so that the checks below can show that saving a new name withdraws
        // the confirmation and its date.
        state.confirmExternalAccessWorked();
        QObject owner;
        QStringList *lines = recordLines(state, &owner);

        // Typed with spaces and capitals; the token keeps its spaces on the way.
        state.configureDuckDNS(QStringLiteral("  Home \n"), u' ' + m_token + u' ');
        // Both conditions are needed: the update's line can appear while the status refresh is
        // still running.
        QTRY_VERIFY_WITH_TIMEOUT(lines->contains(updatedLine) && !state.isRefreshingRemoteStatus(), waitMs);
        QCOMPARE(*lines, (QStringList{savedLine, updatedLine}));
        QVERIFY(!state.remoteActionIsError());
        QCOMPARE(state.duckDNSDomain(), QStringLiteral("home.duckdns.org"));
        QVERIFY(state.duckDNSConfigured());
        QCOMPARE(state.remoteURL(), QStringLiteral("https://home.duckdns.org"));
        QVERIFY(!state.externalAccessConfirmed());
        QCOMPARE(state.externalAccessConfirmedDate(), std::optional<QDateTime>());
        QCOMPARE(service.requests.size(), 1);
        // The backend has lowercased the name and trimmed both values: a space left before the
        // token would stand between "token=" and its first character.
        QVERIFY(service.requests.first().contains("domains=home&token=" + m_token.toLatin1()));
        // The status that followed sees the saved name.
        QTRY_COMPARE_WITH_TIMEOUT(state.remoteStatusText(), QStringLiteral("Setup incomplete"), waitMs);

        // The token stays with the backend: not in the application's settings.
        ondrel::platform::SettingsStore settings;
        // Writes pending settings to disk first; otherwise the file could lack a token that was
        // still held in memory.
        settings.sync();
        QVERIFY(!readFile(settings.filePath()).contains(m_token.toLatin1()));
    }

    // The settings file, which a restored backup can write, names another update address: the
    // owner's token still goes only where the update is meant to go.
    void settingsFileCannotMoveTheUpdate()
    {
        UpdateService service("OK");
        // A second server on a port of its own, which records whatever reaches the address named
        // in the file.
        UpdateService collector("OK");
        AppState state(nullptr, AppState::Startup::manual);
        prepare(state, service);
        const QString path = backend() + QStringLiteral("/fassino-config.json");
        // The existing configuration is read and extended, so the backend still finds its other
        // settings and the extra address is the only difference.
        QJsonObject config = QJsonDocument::fromJson(readFile(path)).object();
        config.insert(QStringLiteral("duckDNSUpdateURL"),
                      QStringLiteral("http://127.0.0.1:%1/collect").arg(collector.serverPort()));
        writeFile(path, QJsonDocument(config).toJson());
        QObject owner;
        QStringList *lines = recordLines(state, &owner);

        state.configureDuckDNS(QStringLiteral("home"), m_token);
        QTRY_VERIFY_WITH_TIMEOUT(lines->contains(updatedLine) && !state.isRefreshingRemoteStatus(), waitMs);
        QCOMPARE(service.requests.size(), 1);
        QVERIFY(service.requests.first().contains("token=" + m_token.toLatin1()));
        // Checked after the update has been reported, when a request sent to the other address
        // would have been recorded.
        QVERIFY(collector.requests.isEmpty());
    }

    void refusedSaveChangesNothing()
    {
        UpdateService service("OK");
        AppState state(nullptr, AppState::Startup::manual);
        prepare(state, service);
        state.confirmExternalAccessWorked();
        // A known earlier name lets the test tell "left unchanged" from "never set".
        AppStateTestAccess::publish(state.duckDNSDomain, QStringLiteral("old.duckdns.org"));
        AppStateTestAccess::publish(state.remoteURL, QStringLiteral("https://old.duckdns.org"));
        state.configureDuckDNS(QStringLiteral("home"), QStringLiteral("not-a-token"));
        QTRY_VERIFY_WITH_TIMEOUT(state.remoteActionIsError(), waitMs);
        QVERIFY(state.remoteActionMessage()->startsWith(QStringLiteral("That does not look like a DuckDNS token.")));
        // The refusal may show before the status refresh has ended, and that refresh could still
        // change the values compared below.
        QTRY_VERIFY_WITH_TIMEOUT(!state.isRefreshingRemoteStatus(), waitMs);
        QCOMPARE(state.duckDNSDomain(), QStringLiteral("old.duckdns.org"));
        QVERIFY(state.externalAccessConfirmed());
        // The token is turned down before anything is sent, so the update service never hears of
        // it.
        QVERIFY(service.requests.isEmpty());
    }

    void gatewayStartsOnlyAfterAReadyChainedUpdate_data()
    {
        QTest::addColumn<bool>("chained");
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<bool>("componentsReady");
        QTest::addColumn<bool>("serverRunning");
        QTest::addColumn<QString>("lastLine");
        // The only row in which the start is attempted, seen by the message about the missing
        // component coming last. Each later row changes one condition, and the update's own line
        // then stays last.
        QTest::newRow("chained, all ready") << true << QByteArray("OK") << true << true << notInstalledLine;
        QTest::newRow("chained, update refused") << true << QByteArray("KO") << true << true << refusedLine;
        QTest::newRow("chained, components missing") << true << QByteArray("OK") << false << true << updatedLine;
        QTest::newRow("chained, server stopped") << true << QByteArray("OK") << true << false << updatedLine;
        QTest::newRow("update now, all ready") << false << QByteArray("OK") << true << true << updatedLine;
    }

    void gatewayStartsOnlyAfterAReadyChainedUpdate()
    {
        QFETCH(bool, chained);
        QFETCH(QByteArray, answer);
        QFETCH(bool, componentsReady);
        QFETCH(bool, serverRunning);
        QFETCH(QString, lastLine);
        UpdateService service(answer);
        AppState state(nullptr, AppState::Startup::manual);
        prepare(state, service);
        AppStateTestAccess::publish(state.componentsReady, componentsReady);
        AppStateTestAccess::publish(state.serverRunning, serverRunning);
        QObject owner;
        QStringList *lines = recordLines(state, &owner);
        if (chained) {
            state.configureDuckDNS(QStringLiteral("home"), m_token);
        } else {
            // Saves through the backend command directly, because configureDuckDNS would chain an
            // update of its own. updateDuckDNS then runs alone, and even with everything ready it
            // must not start the gateway.
            const auto saved = AppState::executeManagementCommand(
                backend(), AppState::pythonPath(),
                {{QStringLiteral("command"), QStringLiteral("configure-duckdns")},
                 {QStringLiteral("domain"), QStringLiteral("home.duckdns.org")},
                 {QStringLiteral("token"), m_token}});
            QCOMPARE(saved.value(QStringLiteral("ok")), QJsonValue(true));
            state.updateDuckDNS();
        }
        // The start, when it comes, follows the update's line in the same completion.
        QTRY_VERIFY_WITH_TIMEOUT(service.requests.size() == 1 && !lines->isEmpty()
                                     && (lines->contains(updatedLine) || lines->contains(refusedLine)),
                                 waitMs);
        // No further wait is needed in the rows without a start: a start message would already be
        // the last line by now.
        QCOMPARE(lines->last(), lastLine);
        // Lets the status refresh finish before state and the server are destroyed.
        QTRY_VERIFY_WITH_TIMEOUT(!state.isRefreshingRemoteStatus(), waitMs);
    }
};

ONDREL_TEST_MAIN(TestDuckDNSConfiguration)
#include "tst_DuckDNSConfiguration.moc"
