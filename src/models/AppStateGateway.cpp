// The HTTPS gateway: the private Caddy that this application runs on port 8443.
#include "AppState.h"

#include "platform/CaddyEnvironment.h"
#include "platform/ChildProcess.h"

#include <QFileInfo>
#include <QProcess>
#include <QTimer>

#include <chrono>

using namespace std::chrono_literals;

namespace ondrel {
namespace {

const QString backendFolderName = QStringLiteral("Backend");
const QString caddyfileName = QStringLiteral("Caddyfile");
const QString caddyLogName = QStringLiteral("ondrel-caddy.log");
constexpr auto statusAfterLaunchDelay = 1500ms;

bool isRunning(const QProcess *process)
{
    return process && process->state() != QProcess::NotRunning;
}

} // namespace

void AppState::startCaddy()
{
    m_gatewayAutoStart.ownerStarted();
    if (m_gatewayRelaunchPause)
        m_gatewayRelaunchPause->stop();
    beginCaddyStart();
}

void AppState::startCaddyAutomatically()
{
    if (m_gatewayAutoStart.staysStopped() || (m_gatewayRelaunchPause && m_gatewayRelaunchPause->isActive()))
        return;
    beginCaddyStart();
}

void AppState::beginCaddyStart()
{
    // Two gateways would fight over port 8443: a start asked for while one is on its way (its
    // configuration being written, or launched and not yet seen by the status) does nothing and
    // leaves that start's line in place.
    if (!caddyRunning() && (m_caddyStartInFlight || isRunning(m_caddyProcess)))
        return;
    remoteActionMessage.set(std::nullopt);
    remoteActionIsError.set(false);
    if (caddyRunning()) {
        remoteActionMessage.set(QStringLiteral("HTTPS gateway is already running."));
        return;
    }
    if (!caddyInstalled() || caddyPath().isEmpty()) {
        remoteActionMessage.set(QStringLiteral("The HTTPS component is not installed yet. Use Install Required "
                                               "Components in Setup or Remote Access."));
        remoteActionIsError.set(true);
        return;
    }
    if (!duckDNSConfigured()) {
        remoteActionMessage.set(QStringLiteral("Configure your DuckDNS address before starting HTTPS."));
        remoteActionIsError.set(true);
        return;
    }
    m_caddyStartInFlight = true;
    runManagementCommand({{QStringLiteral("command"), QStringLiteral("write-caddyfile")}},
                         [this](const ManagementReply &reply) {
                             m_caddyStartInFlight = false;
                             launchCaddy(reply);
                         });
}

void AppState::launchCaddy(const ManagementReply &caddyfileReply)
{
    // The owner stopped the gateway while its configuration was being written.
    if (m_gatewayAutoStart.staysStopped())
        return;
    if (caddyfileReply.value(QStringLiteral("ok")) != QJsonValue(true)) {
        const QJsonValue error = caddyfileReply.value(QStringLiteral("error"));
        remoteActionMessage.set(error.isString() ? error.toString()
                                                 : QStringLiteral("Could not prepare the Caddy configuration."));
        remoteActionIsError.set(true);
        return;
    }

    const QString backend = backendFolderURL(backendFolderName);
    auto *process = new QProcess(this);
    process->setProgram(caddyPath());
    process->setArguments({QStringLiteral("run"), QStringLiteral("--config"), backend + u'/' + caddyfileName,
                           QStringLiteral("--adapter"), QStringLiteral("caddyfile")});
    process->setWorkingDirectory(backend);
    process->setProcessEnvironment(platform::prepareCaddyEnvironment(QFileInfo(backend).path()));
    m_caddyLogHandle = prepareLogHandle(backend + u'/' + caddyLogName);
    platform::sendOutputTo(*process, m_caddyLogHandle.get());

    connect(process, &QProcess::finished, this, [this, process](int exitCode, QProcess::ExitStatus exitStatus) {
        // A child ended by a signal counts as a failure, whatever number Qt reports.
        caddyProcessEnded(process, exitStatus == QProcess::CrashExit ? qMax(exitCode, 1) : exitCode);
        process->deleteLater();
    });

    process->start();
    if (!process->waitForStarted()) {
        remoteActionMessage.set(QStringLiteral("Could not start Caddy: ") + process->errorString());
        remoteActionIsError.set(true);
        process->deleteLater();
        return;
    }
    m_caddyProcess = process;
    m_caddyLaunchedAt = m_now();
    remoteActionMessage.set(QStringLiteral("Starting HTTPS gateway…"));
    remoteActionIsError.set(false);
    QTimer::singleShot(statusAfterLaunchDelay, this, &AppState::refreshRemoteStatus);
}

void AppState::caddyProcessEnded(QProcess *process, int status)
{
    // An older gateway that ends after a newer one started leaves the newer one alone: its
    // handle, its running state and its line.
    const bool newerGatewayHeld = m_caddyProcess && m_caddyProcess != process;
    // One the owner stopped was let go at the stop.
    const bool endedByItself = m_caddyProcess == process;
    if (!newerGatewayHeld) {
        m_caddyProcess = nullptr;
        caddyRunning.set(false);
        if (status != 0) {
            remoteActionMessage.set(QStringLiteral("HTTPS gateway stopped. Check that internal port 8443 is "
                                                   "available and that the DuckDNS name points to your public IP."));
            remoteActionIsError.set(true);
        }
    }
    if (endedByItself)
        pauseBeforeRelaunch();
    refreshRemoteStatus();
}

void AppState::pauseBeforeRelaunch()
{
    const auto ranFor = std::chrono::milliseconds(qMax<qint64>(0, m_caddyLaunchedAt.msecsTo(m_now())));
    const std::optional<GatewayAutoStart::Duration> pause = m_gatewayAutoStart.endedByItself(ranFor);
    if (!pause)
        return;
    if (!m_gatewayRelaunchPause) {
        m_gatewayRelaunchPause = new QTimer(this);
        m_gatewayRelaunchPause->setSingleShot(true);
        // The status decides, as after any end, whether the gateway should run.
        connect(m_gatewayRelaunchPause, &QTimer::timeout, this, &AppState::refreshRemoteStatus);
    }
    m_gatewayRelaunchPause->start(*pause);
}

void AppState::stopCaddy()
{
    m_gatewayAutoStart.ownerStopped();
    if (m_gatewayRelaunchPause)
        m_gatewayRelaunchPause->stop();
    if (isRunning(m_caddyProcess)) {
        m_caddyProcess->terminate();
        m_caddyProcess = nullptr;
        caddyRunning.set(false);
        remoteActionMessage.set(QStringLiteral("HTTPS gateway stopped."));
        remoteActionIsError.set(false);
    } else {
        remoteActionMessage.set(QStringLiteral("Caddy appears to be running outside Ondrel, so this build will not "
                                               "stop it automatically."));
        remoteActionIsError.set(true);
    }
    refreshRemoteStatus();
}

} // namespace ondrel
