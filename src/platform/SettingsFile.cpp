/*
 * Reads a settings file within a size limit, judges whether it is damaged, and moves a damaged one
 * out of the way. Each step builds on the one before: keepDamagedSettingsAside() asks
 * settingsFileIsDamaged(), which reads the bytes and tries them with the store's own parser. The
 * names that freeDamagedName() makes and the pattern in damagedSettingsKeptAside() have to stay in
 * step.
 */
#include "SettingsFile.h"

#include "SettingsStore.h"
#include "StagedCopy.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ondrel::platform {
namespace {

// "Ondrel.damaged-20260317-142530.json" for "Ondrel.json"; "-2", "-3"… when that is taken.
QString freeDamagedName(const QFileInfo &file)
{
    const QString stem = file.dir().filePath(file.completeBaseName() + QStringLiteral(".damaged-")
                                             + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss")));
    const QString suffix = u'.' + file.suffix();
    QString candidate = stem + suffix;
    for (int number = 2; itemExists(candidate); ++number)
        candidate = stem + u'-' + QString::number(number) + suffix;
    return candidate;
}

} // namespace

std::optional<QByteArray> readSettingsFile(const QString &path, bool *found)
{
    const int descriptor = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    // errno must be read before another call can change it. Only ENOENT means nothing is there; a
    // file without read permission counts as found.
    if (found)
        *found = descriptor >= 0 || errno != ENOENT;
    if (descriptor < 0)
        return std::nullopt;
    std::optional<QByteArray> bytes;
    struct stat status {};
    // The check is made on the open descriptor, so it holds for the very file that is read below.
    if (::fstat(descriptor, &status) == 0 && S_ISREG(status.st_mode) && status.st_size <= settingsFileLimit) {
        QByteArray read;
        char chunk[1 << 16];
        while (true) {
            const ssize_t count = ::read(descriptor, chunk, sizeof chunk);
            if (count < 0 && errno == EINTR)
                continue;
            // A file that grew past the limit meanwhile is refused, not cut.
            if (count < 0 || read.size() + count > settingsFileLimit)
                break;
            // Only the end of the file hands over the bytes; after a read error the result stays
            // empty rather than partial.
            if (count == 0) {
                bytes = std::move(read);
                break;
            }
            read.append(chunk, count);
        }
    }
    ::close(descriptor);
    return bytes;
}

bool settingsFileIsDamaged(const QString &path)
{
    bool found = false;
    const std::optional<QByteArray> bytes = readSettingsFile(path, &found);
    if (!found)
        return false;
    // The parsed values are dropped; only whether parsing succeeds matters.
    QSettings::SettingsMap values;
    return !bytes || !SettingsStore::deserialize(*bytes, values);
}

std::optional<QString> keepDamagedSettingsAside(const QString &path)
{
    if (!settingsFileIsDamaged(path))
        return std::nullopt;
    // rename() replaces a file already at the new name, so an earlier damaged copy would be lost
    // without a free name.
    const QString aside = freeDamagedName(QFileInfo(path));
    // A rename moves whatever is there, unchanged: a file's bytes, a folder with its contents.
    if (::rename(QFile::encodeName(path).constData(), QFile::encodeName(aside).constData()) != 0)
        return std::nullopt;
    return aside;
}

bool damagedSettingsKeptAside(const QString &path)
{
    const QFileInfo file(path);
    const QString pattern = file.completeBaseName() + QStringLiteral(".damaged-*.") + file.suffix();
    // Folders, pipes and dangling links can have been set aside as well, and a name may start with
    // a dot; the default listing would leave some of these out.
    return !file.dir().entryList({pattern}, QDir::AllEntries | QDir::System | QDir::Hidden).isEmpty();
}

} // namespace ondrel::platform
