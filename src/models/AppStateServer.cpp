// Supervision of the backend's server process: start or adopt, launch, stop, restart, and the
// end of the child.
#include "AppState.h"

#include "platform/ChildProcess.h"
#include "platform/OndrelError.h"
#include "platform/OwnedSleep.h"
#include "platform/SleepActivity.h"

#include <QCoroAbstractSocket>
#include <QCoroTask>
#include <QFileInfo>
#include <QPointer>
#include <QProcess>
#include <QTcpSocket>
#include <QTimer>

#include <chrono>

using namespace std::chrono_literals;

namespace ondrel {
namespace {

const QString backendFolderName = QStringLiteral("Backend");
const QString serverLogName = QStringLiteral("ondrel-server.log");
// Applies to each launch that follows a backend update, even when no old server was signalled; the
// wait for the port comes on top of it.
constexpr auto updatedBackendLaunchDelay = 550ms;
constexpr auto launchProbeDelay = 1200ms;
constexpr auto childEndCheckDelay = 450ms;
constexpr auto restartDelay = 350ms;
constexpr auto restartEndWaitLimit = 10s;
constexpr auto gatewayFollowUpDelay = 2s;
// After a stale server was asked to stop, its port is waited for at most this long.
constexpr auto stalePortWaitLimit = 5s;
constexpr auto stalePortPollInterval = 100ms;
// Counts per child, since tearDown waits for them one after another: two children that ignore the
// request can hold it for about 6 seconds.
constexpr int teardownWaitMs = 3000;

// Accepts null. A process still in the Starting state counts as running, because only NotRunning
// is excluded.
bool isRunning(const QProcess *process)
{
    return process && process->state() != QProcess::NotRunning;
}

// Whether something accepts connections on the loopback port 8000 now.
QCoro::Task<bool> loopbackPortAnswers()
{
    QTcpSocket socket;
    socket.connectToHost(QStringLiteral("127.0.0.1"), 8000);
    // A refused connection and one not made within 200 ms both give false, so a port that is slow
    // to answer is treated as free.
    const bool connected = co_await qCoro(socket).waitForConnected(200ms);
    co_return connected;
}

} // namespace

QString AppState::runningStatusText() const
{
    const qsizetype count = libraryMovies().size();
    // An empty library shows the scanning text; otherwise the plural follows the count, so 1 gives
    // "1 movie" and 3 gives "3 movies".
    if (count == 0)
        return QStringLiteral("Running • scanning library");
    return QStringLiteral("Running • %1 movie%2").arg(count).arg(count == 1 ? "" : "s");
}

// Apart from a refusal or a failed update, this returns before the outcome is known: the launch or
// adoption happens later, in the coroutine or in the health callback.
void AppState::startServer()
{
    backendError.set(std::nullopt);
    if (selectedMovieFolders().isEmpty()) {
        serverRunning.set(false);
        backendStatusText.set(QStringLiteral("Choose a movie folder first"));
        backendError.set(QStringLiteral("Choose at least one movie folder before starting Ondrel."));
        return;
    }

    if (bundledBackendNeedsInstall()) {
        backendStatusText.set(QStringLiteral("Updating backend…"));
        // The old server is signalled before its backend is prepared anew. The result is kept
        // because the launch below polls the port only if something was signalled.
        const bool signalledStaleServer = terminateStaleBackendListener();
        try {
            prepareBackend();
            writeBackendConfig();
        } catch (const OndrelError &error) {
            backendError.set(error.message());
            backendStatusText.set(QStringLiteral("Could not update backend"));
            return;
        }
        // The lambda captures nothing on purpose: captures would live in the temporary closure,
        // which is gone after the first suspension, while parameters are copied into the
        // coroutine's frame. The QPointer turns null if the AppState is destroyed meanwhile.
        [](QPointer<AppState> self, bool waitForPort) -> QCoro::Task<> {
            co_await platform::OwnedSleep(self.data(), updatedBackendLaunchDelay);
            // A server that was asked to stop may still hold the port for a moment.
            const auto deadline = std::chrono::steady_clock::now() + stalePortWaitLimit;
            // The check is not part of the loop's condition: GCC 12 evaluates a co_await there
            // even when the operands before it are false.
            while (waitForPort && self && std::chrono::steady_clock::now() < deadline) {
                if (!co_await loopbackPortAnswers())
                    break;
                co_await platform::OwnedSleep(self.data(), stalePortPollInterval);
            }
            // Reached when the port is free and also when the limit has passed, so a port that
            // stays held delays the launch but does not cancel it.
            if (self)
                self->launchServerProcess();
        }(this, signalledStaleServer);
        return;
    }

    // A healthy server that already answers is adopted instead of starting a second one on the
    // same port. Adoption creates no QProcess, so m_serverProcess is not set here.
    checkLocalServerHealth([this](bool healthy) {
        if (!healthy) {
            launchServerProcess();
            return;
        }
        serverRunning.set(true);
        backendStatusText.set(runningStatusText());
        backendError.set(std::nullopt);
        startRefreshTimer();
        updateSleepPrevention();
    });
}

void AppState::launchServerProcess()
{
    if (!platform::isExecutableFile(pythonPath())) {
        installRequiredComponents(true);
        return;
    }
    // Runs before the check for a running child, so the configuration is written again even when
    // no new process is needed.
    try {
        prepareBackend();
        writeBackendConfig();
    } catch (const OndrelError &error) {
        backendError.set(error.message());
        backendStatusText.set(QStringLiteral("Could not prepare backend"));
        return;
    }
    // Keeps a live child from being replaced in m_serverProcess by a second one competing for the
    // port.
    if (isRunning(m_serverProcess)) {
        serverRunning.set(true);
        backendStatusText.set(QStringLiteral("Running"));
        startRefreshTimer();
        return;
    }

    const QString backend = backendFolderURL(backendFolderName);
    auto *process = new QProcess(this);
    process->setProgram(pythonPath());
    // With -u Python does not buffer its output, so log lines arrive as they are written. The
    // relative script name depends on the working directory set below;
    // terminateStaleBackendListener later recognises a server by that same name and directory.
    process->setArguments({QStringLiteral("-u"), QStringLiteral("server.py")});
    process->setWorkingDirectory(backend);
    QProcessEnvironment environment = platform::childEnvironment();
    environment.insert(QStringLiteral("ONDREL_FFMPEG"), ffmpegPath());
    process->setProcessEnvironment(environment);
    process->setInputChannelMode(QProcess::ForwardedInputChannel);
    // Held in a member because the child's output outlasts this function; the next launch replaces
    // the handle.
    m_serverLogHandle = prepareLogHandle(backend + u'/' + serverLogName);
    platform::sendOutputTo(*process, m_serverLogHandle.get());

    // Connected before start() so that a very short-lived child is not missed. The lambda captures
    // the process itself, since m_serverProcess may point to a newer child by the time this one
    // ends.
    connect(process, &QProcess::finished, this, [this, process](int exitCode, QProcess::ExitStatus exitStatus) {
        // A child ended by a signal counts as a failure, whatever number Qt reports.
        serverProcessEnded(process, exitStatus == QProcess::CrashExit ? qMax(exitCode, 1) : exitCode);
        process->deleteLater();
    });

    process->start();
    // Blocks until the child runs or fails. A process that failed to start emits no finished
    // signal, so it is deleted here, after its error text has been copied for the callback. A
    // healthy server found afterwards outweighs the failed start.
    if (!process->waitForStarted()) {
        const QString description = process->errorString();
        process->deleteLater();
        checkLocalServerHealth([this, description](bool healthy) {
            if (healthy) {
                serverRunning.set(true);
                backendStatusText.set(QStringLiteral("Running"));
                backendError.set(std::nullopt);
                startRefreshTimer();
            } else {
                backendError.set(description);
                backendStatusText.set(QStringLiteral("Could not start"));
                serverRunning.set(false);
            }
        });
        return;
    }

    // Set only after a successful start, so a failed attempt leaves no pointer to an object
    // awaiting deletion.
    m_serverProcess = process;
    serverRunning.set(true);
    backendStatusText.set(QStringLiteral("Starting…"));
    updateSleepPrevention();
    startRefreshTimer();
    QTimer::singleShot(launchProbeDelay, this, [this] {
        probeServer();
        refreshLibraryIndex(false);
        refreshRemoteStatus();
    });
}

void AppState::serverProcessEnded(QProcess *process, int status)
{
    // After a restart the member may already hold the newer child, which the end of an older one
    // must not clear.
    if (m_serverProcess == process)
        m_serverProcess = nullptr;
    // The end of a child does not prove that nothing serves, so health decides first. Only if
    // nothing answers and no newer child runs does the status count: 0 reads "Stopped", while a
    // signalled child reported with code 0 arrives as 1 and reads "Stopped unexpectedly".
    QTimer::singleShot(childEndCheckDelay, this, [this, status] {
        checkLocalServerHealth([this, status](bool healthy) {
            if (healthy) {
                serverRunning.set(true);
                backendStatusText.set(runningStatusText());
                backendError.set(std::nullopt);
                startRefreshTimer();
            } else if (!isRunning(m_serverProcess)) {
                // An older child that ends after a restart leaves the newer child's line alone.
                serverRunning.set(false);
                backendStatusText.set(status != 0 ? QStringLiteral("Stopped unexpectedly") : QStringLiteral("Stopped"));
            }
            updateSleepPrevention();
            refreshDiagnostics();
        });
    });
}

// Asks the child to end and returns without waiting; callers that need it gone must wait for its
// finished signal, as restartServer does.
void AppState::stopServer()
{
    if (m_refreshTimer) {
        m_refreshTimer->stop();
        m_refreshTimer->deleteLater();
        m_refreshTimer = nullptr;
    }
    if (isRunning(m_serverProcess))
        m_serverProcess->terminate();
    // The process object may still be running, but it remains a child of this object and is
    // deleted by its finished handler.
    m_serverProcess = nullptr;
    serverRunning.set(false);
    backendStatusText.set(QStringLiteral("Stopped"));
    updateSleepPrevention();
    refreshDiagnostics();
}

void AppState::restartServer()
{
    // Must be read before stopServer, which clears the member.
    QProcess *previous = isRunning(m_serverProcess) ? m_serverProcess : nullptr;
    stopServer();
    if (!previous) {
        QTimer::singleShot(restartDelay, this, &AppState::startServer);
        return;
    }
    // The old child answers until it has ended; starting earlier would adopt it just before it
    // goes away. Its end is awaited (bounded), then the usual pause.
    auto started = std::make_shared<bool>(false);
    // Both the finished signal and the time limit call this, and the copies share one flag, so
    // only the first schedules a start. A child that ends after 2 s leads to a start at about 2.35
    // s, and the timer at 10 s does nothing.
    const auto startOnce = [this, started] {
        if (std::exchange(*started, true))
            return;
        QTimer::singleShot(restartDelay, this, &AppState::startServer);
    };
    connect(previous, &QProcess::finished, this, startOnce);
    QTimer::singleShot(restartEndWaitLimit, this, startOnce);
}

void AppState::startConfiguredServices()
{
    if (!startServerAtLaunch() || selectedMovieFolders().isEmpty())
        return;
    startServer();
    if (!duckDNSConfigured())
        return;
    // The conditions are read again after the pause, because settings, components or the gateway
    // may have changed in those two seconds.
    QTimer::singleShot(gatewayFollowUpDelay, this, [this] {
        refreshRemoteStatus();
        if (duckDNSConfigured() && componentsReady() && !caddyRunning())
            startCaddyAutomatically();
    });
}

bool AppState::terminateStaleBackendListener()
{
    // -t prints bare process ids, and the LISTEN filter leaves out processes that are merely
    // connected to the port. lsof exits with 1 when it finds nothing, so only a negative status is
    // treated as failure; empty output simply gives no rounds.
    const ToolResult listeners = runTool(QStringLiteral("/usr/bin/lsof"),
                                         {QStringLiteral("-tiTCP:8000"), QStringLiteral("-sTCP:LISTEN")});
    if (listeners.status < 0)
        return false;
    // Canonical paths resolve symbolic links, so two spellings of the same folder compare equal.
    const QString backend = QFileInfo(backendFolderURL(backendFolderName)).canonicalFilePath();
    bool signalled = false;
    for (const QString &piece : listeners.output.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts)) {
        bool isNumber = false;
        const qint32 pid = piece.toInt(&isNumber);
        if (!isNumber)
            continue;
        const ToolResult command = runTool(QStringLiteral("/bin/ps"), {QStringLiteral("-p"), QString::number(pid),
                                                                        QStringLiteral("-o"), QStringLiteral("command=")});
        if (command.status < 0 || !command.output.contains(QStringLiteral("server.py")))
            continue;
        // Only our own backend: another program of the user's on this port is left alone.
        const QString workingDirectory = QFileInfo(platform::workingDirectoryOf(pid)).canonicalFilePath();
        // canonicalFilePath gives an empty string for a path that does not exist. Without the
        // first test, a missing backend folder and an undeterminable working directory would match
        // and a foreign process would be signalled.
        if (backend.isEmpty() || workingDirectory != backend)
            continue;
        platform::sendTerminate(pid);
        signalled = true;
    }
    // True means that a request was sent, not that the process has ended.
    return signalled;
}

void AppState::tearDown()
{
    if (m_refreshTimer)
        m_refreshTimer->stop();
    // Children get the chance to end cleanly; a QProcess destroyed while running would kill it.
    for (QProcess *child : findChildren<QProcess *>()) {
        if (isRunning(child)) {
            child->terminate();
            child->waitForFinished(teardownWaitMs);
        }
    }
    m_serverProcess = nullptr;
    m_caddyProcess = nullptr;
    m_sleepActivity.reset();
    m_serverLogHandle.reset();
    m_caddyLogHandle.reset();
}

} // namespace ondrel
