#pragma once

#include <QByteArray>
#include <QDeadlineTimer>

class QProcess;

namespace ondrel::platform {

// What is kept of one output channel of a child process: its first `limit` bytes, appended to
// `bytes` (which may already hold something of the caller's). What comes after them is read and
// dropped, so that the child never blocks on a full pipe and memory stays bounded; `cutShort`
// then tells that there was more.
struct OutputCapture {
    explicit OutputCapture(qsizetype byteLimit)
        : limit(byteLimit)
    {
    }
    qsizetype limit;
    QByteArray bytes;
    bool cutShort = false;
    qsizetype taken = 0; // bytes of the channel appended so far
};

// Waits for a started child to exit, taking what it writes to standard output and standard
// error into the two captures meanwhile. False when it still runs at the deadline: it is then
// killed and reaped. Runs an event loop of its own on the calling thread, where the process
// must live.
bool waitCapturingOutput(QProcess &process, OutputCapture &output, OutputCapture &error, QDeadlineTimer deadline);

} // namespace ondrel::platform
