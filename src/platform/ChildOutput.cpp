/*
 * Waits for a child process in a local event loop while moving its output into two size-limited
 * captures. The loop ends when the child finishes or the deadline passes, in which case the child
 * is killed. Output beyond a limit is still read and dropped, so a talkative child does not block
 * on a full pipe.
 */
#include "ChildOutput.h"

#include <QEventLoop>
#include <QProcess>
#include <QTimer>

#include <algorithm>

namespace ondrel::platform {
namespace {

void take(OutputCapture &capture, const QByteArray &chunk)
{
    // With a limit of 100 and 90 taken, a chunk of 30 keeps 10 bytes and sets cutShort.
    const qsizetype room = capture.limit - capture.taken;
    if (chunk.size() > room)
        capture.cutShort = true;
    const qsizetype kept = std::min(room, chunk.size());
    if (kept <= 0)
        return;
    capture.bytes.append(chunk.constData(), kept);
    capture.taken += kept;
}

} // namespace

bool waitCapturingOutput(QProcess &process, OutputCapture &output, OutputCapture &error, QDeadlineTimer deadline)
{
    // QProcess reads at most what the pipe holds at each notification; taking it away at once
    // keeps its buffers that small, where waitForFinished() would gather everything.
    const auto takeOutput = [&] { take(output, process.readAllStandardOutput()); };
    const auto takeError = [&] { take(error, process.readAllStandardError()); };
    // A process that has already ended sends no further finished signal, so the loop would never
    // quit.
    if (process.state() != QProcess::NotRunning) {
        QEventLoop loop;
        QObject::connect(&process, &QProcess::readyReadStandardOutput, &loop, takeOutput);
        QObject::connect(&process, &QProcess::readyReadStandardError, &loop, takeError);
        QObject::connect(&process, &QProcess::finished, &loop, &QEventLoop::quit);
        QTimer limit;
        limit.setSingleShot(true);
        QObject::connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
        if (!deadline.isForever())
            limit.start(std::chrono::milliseconds(std::max<qint64>(deadline.remainingTime(), 0)));
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    }
    const bool finished = process.state() == QProcess::NotRunning;
    if (!finished) {
        process.kill();
        process.waitForFinished(-1);
    }
    // Collects what arrived after the last notification.
    takeOutput();
    takeError();
    return finished;
}

} // namespace ondrel::platform
