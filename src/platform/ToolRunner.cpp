#include "ToolRunner.h"

#include <QProcess>
#include <QStringDecoder>
#include <QThread>

#include <cerrno>

namespace ondrel::platform {
namespace {

// Output that is not valid UTF-8 reads as empty rather than as replacement characters.
QString decodeTrimmed(const QByteArray &bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return {};
    return text.trimmed();
}

// A program written a moment ago (an installed runtime) can still be open for writing in a child
// that another thread is starting just then: between its fork and its exec the child holds a copy
// of every descriptor of this process. Starting the program fails with ETXTBSY until that child
// has started, which takes moments; it is tried again for up to about a second.
constexpr int busyRetries = 40;
constexpr unsigned long busyPauseMs = 25;

bool failedAsBusy(const QProcess &process)
{
    return process.error() == QProcess::FailedToStart && process.errorString().endsWith(qt_error_string(ETXTBSY));
}

} // namespace

ToolResult runTool(const QString &executablePath, const QStringList &arguments, const QProcessEnvironment &environment)
{
    QProcess process;
    process.setProgram(executablePath);
    process.setArguments(arguments);
    process.setProcessEnvironment(environment);
    process.setInputChannelMode(QProcess::ForwardedInputChannel);
    for (int retry = 0;; ++retry) {
        process.start();
        if (process.waitForStarted(-1))
            break;
        if (retry == busyRetries || !failedAsBusy(process))
            return {-1, QString(), process.errorString()};
        QThread::msleep(busyPauseMs);
    }

    // QProcess keeps reading both pipes while it waits, so a talkative tool never blocks.
    process.waitForFinished(-1);
    return {process.exitCode(), decodeTrimmed(process.readAllStandardOutput()),
            decodeTrimmed(process.readAllStandardError())};
}

} // namespace ondrel::platform
