#pragma once

#include <QByteArray>
#include <QDeadlineTimer>
#include <QString>

#include <chrono>

namespace ondrel::platform {

// What reading a file the backend writes gave.
struct FileBytes {
    enum class Outcome {
        read,        // `bytes` holds what was asked for
        unreadable,  // missing, not permitted, or failed while reading
        refused,     // not a regular file, larger than allowed, or too slow to read
    };
    Outcome outcome = Outcome::unreadable;
    QByteArray bytes;

    bool wasRead() const { return outcome == Outcome::read; }
};

// How long one read may take: the files are small, a slow disk must not hold a worker for good.
inline constexpr std::chrono::milliseconds regularFileReadTime{2000};

// The whole file, when it is a regular file of at most `sizeLimit` bytes. Opening never waits:
// a named pipe or a device is refused without being read.
FileBytes readRegularFile(const QString &path, qint64 sizeLimit,
                          QDeadlineTimer deadline = QDeadlineTimer(regularFileReadTime));

// The last `count` bytes of a regular file (all of it when it is shorter), under the same rules.
FileBytes readRegularFileEnd(const QString &path, qint64 count,
                             QDeadlineTimer deadline = QDeadlineTimer(regularFileReadTime));

} // namespace ondrel::platform
