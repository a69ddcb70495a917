#include "RegularFile.h"

#include "FileDescriptor.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ondrel::platform {
namespace {

using Outcome = FileBytes::Outcome;

// Small steps, so that the deadline is looked at between them.
constexpr qint64 stepBytes = 64 * 1024;

FileBytes nothingRead(Outcome outcome)
{
    return FileBytes{outcome, {}};
}

enum class Span { whole, end };

FileBytes readSpan(const QString &path, Span span, qint64 limit, QDeadlineTimer deadline)
{
    // A path with a NUL in it names no file, not the one named by what comes before the NUL.
    if (path.contains(QChar(u'\0')))
        return nothingRead(Outcome::unreadable);
    // Without O_NONBLOCK, opening a named pipe waits for a writer; the type is then taken from
    // what was opened, so the path cannot change between the check and the read.
    const FileDescriptor file(::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    struct stat status {};
    if (file.get() < 0 || ::fstat(file.get(), &status) != 0)
        return nothingRead(Outcome::unreadable);
    if (!S_ISREG(status.st_mode))
        return nothingRead(Outcome::refused);
    const qint64 size = status.st_size;
    if (limit < 0 || (span == Span::whole && size > limit))
        return nothingRead(Outcome::refused);

    // The whole file is read one byte past the limit, for a file that grew since its size was
    // taken; the end is read from where it was then.
    const qint64 offset = span == Span::whole ? 0 : std::max<qint64>(0, size - limit);
    const qint64 wanted = span == Span::whole ? limit + 1 : limit;
    QByteArray bytes;
    bytes.reserve(std::min(wanted, size - offset));
    while (bytes.size() < wanted) {
        if (deadline.hasExpired())
            return nothingRead(Outcome::refused);
        const qsizetype start = bytes.size();
        const qint64 step = std::min<qint64>(stepBytes, wanted - start);
        bytes.resize(start + step);
        const ssize_t count = ::pread(file.get(), bytes.data() + start, size_t(step), off_t(offset + start));
        if (count < 0 && errno == EINTR) {
            bytes.resize(start);
            continue;
        }
        if (count < 0)
            return nothingRead(Outcome::unreadable);
        bytes.resize(start + count);
        if (count == 0)
            break;
    }
    if (span == Span::whole && bytes.size() > limit)
        return nothingRead(Outcome::refused);
    return FileBytes{Outcome::read, std::move(bytes)};
}

} // namespace

FileBytes readRegularFile(const QString &path, qint64 sizeLimit, QDeadlineTimer deadline)
{
    return readSpan(path, Span::whole, sizeLimit, deadline);
}

FileBytes readRegularFileEnd(const QString &path, qint64 count, QDeadlineTimer deadline)
{
    return readSpan(path, Span::end, count, deadline);
}

} // namespace ondrel::platform
