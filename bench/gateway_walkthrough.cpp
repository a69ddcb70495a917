// The owner's way to remote access, on the real state object in a fresh home: a folder of
// generated clips as the movie folder, the private runtimes installed from the build's resources,
// the real server. Sets the administrator password, saves a DuckDNS name (the update goes to a
// stand-in service on 127.0.0.1), starts the private Caddy and fetches
// https://localhost:8443/login through it. The backend's test switches, set in this process's
// environment, which the app passes on to the backend, make the gateway serve "localhost" with
// Caddy's own local authority, whose root is trusted by this request only.
//
// Usage (one run a process; the home is made and removed by the program; ports 8000 and 8443
// must be free, so a private network namespace is the easy way):
//   unshare -n sh -c 'ip link set lo up && exec build/bench/ondrel_gateway_walkthrough'
// Each step prints "ok: …" or "FAILED: …"; exit status 0 when every step passed.
#include "models/AppState.h"
#include "platform/Paths.h"
#include "FreshHome.h"
#include "support/BackendTestSwitches.h"
#include "support/TlsFetch.h"

#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QGuiApplication>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QPointer>
#include <QProcess>
#include <QRegularExpression>
#include <QSslConfiguration>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>
#include <QUuid>

#include <cstdio>
#include <functional>

namespace {

using ondrel::bench::waitFor;
using ondrel::test::fetchTrusting;
ondrel::bench::Steps steps;

using ondrel::AppState;

constexpr int startupLimitMs = 240'000;
constexpr int stepLimitMs = 30'000;
const QString password = QStringLiteral("correct horse battery");
const QString duckDNSName = QStringLiteral("ondrel-demo");
const QString loginAddress = QStringLiteral("https://localhost:8443/login");




bool portAnswers(quint16 port)
{
    QTcpSocket socket;
    socket.connectToHost(QStringLiteral("127.0.0.1"), port);
    return socket.waitForConnected(200);
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The DuckDNS update service as the backend reaches it, on loopback: answers "OK".
class UpdateService : public QTcpServer {
public:
    UpdateService()
    {
        listen(QHostAddress::LocalHost);
        connect(this, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = nextPendingConnection()) {
                connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                    const QByteArray request = socket->readAll();
                    if (!request.contains("\r\n\r\n"))
                        return;
                    requests.append(request.left(request.indexOf("\r\n")));
                    socket->write("HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\nOK");
                    socket->disconnectFromHost();
                });
            }
        });
    }
    QList<QByteArray> requests;  // request lines
};

// Switches the backend's test behaviour on for every later management command.
void setBackendTestSwitches(quint16 updatePort)
{
    ondrel::test::backendSwitches::useLoopbackGateway(true);
    ondrel::test::backendSwitches::skipNameLookup(true);
    ondrel::test::backendSwitches::sendDuckDNSUpdatesTo(updatePort);
}

QString line(const AppState &state)
{
    return state.remoteActionMessage().value_or(QStringLiteral("(none)"));
}

void walk(AppState &state, const QString &movies)
{
    // 1. The first start: runtimes, backend and server.
    QElapsedTimer timer;
    timer.start();
    const bool started = waitFor([&] { return !state.isStartingUp() && state.serverRunning() && portAnswers(8000); },
                                 startupLimitMs);
    if (!steps.report(started, started ? QStringLiteral("the server runs for %1, %2 s after launch (components ready: %3)")
                                       .arg(movies)
                                       .arg(timer.elapsed() / 1000.0, 0, 'f', 1)
                                       .arg(state.componentsReady() ? "yes" : "no")
                                 : QStringLiteral("no running server within %1 s: \"%2\" %3")
                                       .arg(startupLimitMs / 1000)
                                       .arg(state.backendStatusText(), state.backendError().value_or(QString()))))
        return;

    const QString data = ondrel::platform::Paths::dataFolder();
    const QString backend = data + QStringLiteral("/Backend");
    UpdateService updateService;
    if (updateService.isListening())
        setBackendTestSwitches(updateService.serverPort());
    if (!steps.report(updateService.isListening(),
                QStringLiteral("backend test switches: gateway for \"localhost\" from Caddy's local authority, "
                               "DuckDNS updates to 127.0.0.1:%1, no name lookups")
                    .arg(updateService.serverPort())))
        return;

    // Every line the remote action line showed, in order; and whether the server went down.
    QStringList lines;
    bool serverWentDown = false;
    QObject recording;  // ends the recording with this walk, before the state's teardown
    QObject::connect(&state, &AppState::changed, &recording, [&] {
        const std::optional<QString> shown = state.remoteActionMessage();
        if (shown && (lines.isEmpty() || lines.last() != *shown))
            lines.append(*shown);
        if (!state.serverRunning())
            serverWentDown = true;
    });

    // 2. The administrator password; a running server restarts to read it.
    state.setAdminPassword(password, password);
    const bool saved = waitFor([&] { return state.remoteActionMessage() && !state.isRefreshingRemoteStatus(); },
                               stepLimitMs);
    steps.report(saved && !state.remoteActionIsError() && state.adminConfigured(),
           QStringLiteral("setAdminPassword: \"%1\" (administrator configured: %2)")
               .arg(line(state), state.adminConfigured() ? "yes" : "no"));
    const bool restarted = waitFor([&] { return serverWentDown && state.serverRunning() && portAnswers(8000); },
                                   stepLimitMs);
    steps.report(restarted, restarted ? QStringLiteral("the server restarted and runs again")
                                : QStringLiteral("the server did not come back: \"%1\"").arg(state.backendStatusText()));

    // 3. The DuckDNS name and token: saved, then the record updated. With the server running and
    // the components ready, a successful update starts the gateway itself.
    lines.clear();
    const QString token = QUuid::createUuid().toString(QUuid::WithoutBraces);
    state.configureDuckDNS(duckDNSName, token);
    const auto updateAnswered = [&] {
        for (const QString &shown : lines) {
            if (shown.startsWith(QStringLiteral("DuckDNS")) && !shown.contains(QStringLiteral("saved")))
                return true;
        }
        return state.remoteActionIsError();
    };
    // Settled once any gateway the update asked for is running or has failed to.
    const bool configured = waitFor(
        [&] {
            return updateAnswered() && !state.isRefreshingRemoteStatus()
                   && (state.caddyRunning() || (!state.caddyProcess() && state.remoteActionMessage()));
        },
        stepLimitMs);
    const QString expectedDomain = duckDNSName + QStringLiteral(".duckdns.org");
    steps.report(configured && !state.remoteActionIsError() && state.duckDNSDomain() == expectedDomain,
           QStringLiteral("configureDuckDNS: %1; name %2, address %3")
               .arg(QStringLiteral("\"") + lines.join(QStringLiteral("\" → \"")) + u'"', state.duckDNSDomain(),
                    state.remoteURL()));
    steps.report(updateService.requests.size() == 1
               && updateService.requests.value(0).contains("domains=" + duckDNSName.toLatin1() + "&token="),
           QStringLiteral("the stand-in update service had %1 request(s) for \"%2\"")
               .arg(updateService.requests.size())
               .arg(duckDNSName));
    steps.report(!readFile(QDir::homePath() + QStringLiteral("/.config/Ondrel/Ondrel.json")).contains(token.toLatin1()),
           QStringLiteral("the token is not in the application's settings"));
    if (state.caddyProcess())
        std::printf("note: the successful update started the gateway already (pid %lld)\n",
                    state.caddyProcess()->processId());

    // 4. The gateway by hand: a start while it runs changes nothing; after a stop, a start
    // launches it again.
    state.startCaddy();
    steps.report(state.caddyRunning() && line(state) == QStringLiteral("HTTPS gateway is already running."),
           QStringLiteral("startCaddy while it runs: \"%1\"").arg(line(state)));
    if (QPointer<QProcess> first = state.caddyProcess()) {
        state.stopCaddy();
        const QString stopLine = line(state);
        const bool ended = waitFor([&] { return !first && !portAnswers(8443); }, stepLimitMs);
        steps.report(ended && stopLine == QStringLiteral("HTTPS gateway stopped."),
               QStringLiteral("stopCaddy: \"%1\"; the gateway %2").arg(stopLine, ended ? "ended" : "still answers"));
    }
    waitFor([&] { return !state.isRefreshingRemoteStatus(); }, stepLimitMs);
    state.startCaddy();
    const bool running = waitFor([&] { return state.caddyRunning() && state.caddyProcess() && portAnswers(8443); },
                                 stepLimitMs);
    const QPointer<QProcess> gateway = state.caddyProcess();
    steps.report(running && line(state) == QStringLiteral("Starting HTTPS gateway…"),
           QStringLiteral("startCaddy: \"%1\"; gateway %2")
               .arg(line(state),
                    running ? QStringLiteral("running as pid %1 on port 8443").arg(gateway->processId())
                            : QStringLiteral("not running")));
    if (!running)
        return;
    const QString caddyfile = QString::fromUtf8(readFile(backend + QStringLiteral("/Caddyfile"))).simplified();
    steps.report(caddyfile.contains(QStringLiteral("localhost { tls internal"))
               && caddyfile.contains(QStringLiteral("skip_install_trust")),
           QStringLiteral("the Caddyfile: %1").arg(caddyfile));

    // 5. The sign-in page through Caddy, trusting only the local authority's root.
    const QString root = data + QStringLiteral("/CaddyXDGData/caddy/pki/authorities/local/root.crt");
    ondrel::test::Fetched page;
    waitFor([&] { return (page = fetchTrusting(loginAddress, root)).status == 200; }, stepLimitMs);
    steps.report(page.status == 200, QStringLiteral("GET %1 trusting %2: HTTP %3%4")
                                   .arg(loginAddress, root)
                                   .arg(page.status)
                                   .arg(page.status == 200 ? QString() : QStringLiteral(" (%1)").arg(page.error)));
    const QRegularExpression titlePattern(QStringLiteral("<title>(.*?)</title>"));
    steps.report(page.body.contains("Sign in to watch."),
           QStringLiteral("the page is the sign-in page (title \"%1\", \"Sign in to watch.\" %2, %3 bytes)")
               .arg(titlePattern.match(QString::fromUtf8(page.body)).captured(1),
                    page.body.contains("Sign in to watch.") ? "present" : "missing")
               .arg(page.body.size()));
    const ondrel::test::Fetched untrusted = fetchTrusting(loginAddress, QString());
    steps.report(untrusted.status == 0, QStringLiteral("without that root the same address is refused: %1").arg(untrusted.error));
    steps.report(QFileInfo(backend + QStringLiteral("/ondrel-caddy.log")).size() > 0,
           QStringLiteral("Caddy's output is in %1/ondrel-caddy.log").arg(backend));
}

} // namespace

int main(int argc, char *argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    ondrel::bench::FreshHome home(QStringLiteral("ondrel-gateway"));
    if (!home.prepare({QStringLiteral("Harbour Lights (1951)"), QStringLiteral("Quiet Orchard (1962)"),
                       QStringLiteral("Winter Canal (1973)")}))
        return 2;
    const QString movies = home.movies();

    QGuiApplication application(argc, argv);
    QGuiApplication::setApplicationName(QStringLiteral("Ondrel"));
    ondrel::platform::Paths::setResourcesFolderOverride(QStringLiteral(ONDREL_BUILD_RESOURCES));
    std::printf("home: %s\ndata folder: %s\n", qPrintable(QDir::homePath()),
                qPrintable(ondrel::platform::Paths::dataFolder()));
    auto state = std::make_unique<AppState>();

    qint64 gatewayPid = 0;
    QTimer::singleShot(0, [&] {
        walk(*state, movies);
        if (state->caddyProcess())
            gatewayPid = state->caddyProcess()->processId();
        QCoreApplication::quit();
    });
    application.exec();

    // The application's teardown stops the server and the gateway it started.
    state.reset();
    steps.report(!portAnswers(8000) && !portAnswers(8443)
               && (gatewayPid == 0 || !QFileInfo::exists(QStringLiteral("/proc/%1").arg(gatewayPid))),
           QStringLiteral("after the teardown nothing answers on 8000 or 8443 and the gateway has ended"));
    return steps.finish();
}
