#pragma once

#include <QProcessEnvironment>
#include <QString>

class QFile;
class QProcess;

namespace ondrel::platform {

// The application's environment without PYTHONPATH and PYTHONHOME, which would change what the
// private Python runs.
QProcessEnvironment childEnvironment();

// Sends the child's standard output and standard error to the open file, or to the null
// device when there is none. Call before start().
void sendOutputTo(QProcess &process, QFile *log);

// A regular file that this user may execute.
bool isExecutableFile(const QString &path);

// SIGTERM to a process id.
void sendTerminate(qint64 pid);

// The working directory of a running process ("/proc/<pid>/cwd"), empty when unknown.
QString workingDirectoryOf(qint64 pid);

} // namespace ondrel::platform
