#pragma once

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

namespace ondrel::platform {

struct ToolResult {
    qint32 status = -1;  // the exit status, or -1 when the tool could not be started
    QString output;      // standard output, trimmed
    QString error;       // standard error trimmed, or why the launch failed

    friend bool operator==(const ToolResult &, const ToolResult &) = default;
};

// Runs a tool to its end, in the given environment (the application's own by default), and
// collects both of its output streams. Blocks the calling thread, without a time-out: call it
// from a background task.
ToolResult runTool(const QString &executablePath, const QStringList &arguments,
                   const QProcessEnvironment &environment = QProcessEnvironment(QProcessEnvironment::InheritFromParent));

} // namespace ondrel::platform
