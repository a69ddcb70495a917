/*
 * Sets up what a child process starts with, its environment and output streams, checks a program
 * file before use, and signals or inspects a running process by its id.
 */
#include "ChildProcess.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <signal.h>
#include <unistd.h>

namespace ondrel::platform {

QProcessEnvironment childEnvironment()
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("PYTHONPATH"));
    environment.remove(QStringLiteral("PYTHONHOME"));
    return environment;
}

void sendOutputTo(QProcess &process, QFile *log)
{
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    if (!log || !log->isOpen())
        return;
    // Both streams share the one append-mode descriptor, as the log handle is given to the child.
    const int descriptor = log->handle();
    // Runs in the child between fork and exec, after QProcess has put the null device in place, so
    // dup2 replaces it. Only the descriptor number is captured: the log must stay open until the
    // start.
    process.setChildProcessModifier([descriptor] {
        ::dup2(descriptor, STDOUT_FILENO);
        ::dup2(descriptor, STDERR_FILENO);
    });
}

bool isExecutableFile(const QString &path)
{
    const QFileInfo info(path);
    return info.isFile() && info.isExecutable();
}

void sendTerminate(qint64 pid)
{
    // kill() takes 0 or a negative id as a process group or broadcast.
    if (pid > 0)
        ::kill(static_cast<pid_t>(pid), SIGTERM);
}

QString workingDirectoryOf(qint64 pid)
{
    return QFileInfo(QStringLiteral("/proc/%1/cwd").arg(pid)).symLinkTarget();
}

} // namespace ondrel::platform
