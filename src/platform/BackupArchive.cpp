/*
 * Writes and reads the ZIP archives of backups through libarchive. create() fills a hidden
 * temporary file beside the destination, the folder entry first and then each member, and renames
 * it into place once it is closed and synced. unpack() checks the file's kind and size and its ZIP
 * end record before libarchive reads it, then checks each entry's name and kind and streams its
 * bytes into a newly made folder. Both directions pass a running total by reference to their
 * per-file helpers and hold it against the same size bounds. Failures come back as values; an
 * empty optional means success.
 */
#include "BackupArchive.h"

#include "FileDescriptor.h"

#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QTemporaryFile>

#include <archive.h>
#include <archive_entry.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <memory>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ondrel::platform {
namespace {

namespace fs = std::filesystem;

// Domain of errors about the archive itself. Failures of the files and folders around it use
// "Ondrel", usually with an errno value as the code.
const QString backupDomain = QStringLiteral("OndrelBackup");
// Codes 2 and 3 leave 1 to creationFailure(), its fallback when libarchive gives no positive
// number.
constexpr int unreadableArchiveCode = 2;
constexpr int notABackupCode = 3;
// Size of the copy buffers, which live on the stack, and of the blocks libarchive reads from the
// archive.
constexpr size_t chunkSize = 64 * 1024;
constexpr qint64 mebibyte = 1024 * 1024;

// Freeing a handle opened on a descriptor does not close that descriptor; it stays with the object
// that owns it.
struct ReadArchiveFree {
    void operator()(archive *handle) const { archive_read_free(handle); }
};
// Freeing also closes an archive still open, but the result is lost here, so create() closes the
// archive itself and checks the outcome before the handle goes.
struct WriteArchiveFree {
    void operator()(archive *handle) const { archive_write_free(handle); }
};
struct EntryFree {
    void operator()(archive_entry *entry) const { archive_entry_free(entry); }
};
using ReadArchive = std::unique_ptr<archive, ReadArchiveFree>;
using WriteArchive = std::unique_ptr<archive, WriteArchiveFree>;
using Entry = std::unique_ptr<archive_entry, EntryFree>;

QString errorText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

OndrelError copyFailure(const QString &name, int code, const QString &reason)
{
    return OndrelError(QStringLiteral("Ondrel"), code, QStringLiteral("Could not copy “%1”: %2.").arg(name, reason));
}

OndrelError writeFailure(const QString &path, int code, const QString &reason)
{
    return OndrelError(QStringLiteral("Ondrel"), code, QStringLiteral("Could not write “%1”: %2.").arg(path, reason));
}

// libarchive reports some failures with zero or a negative number; those become 1, so that the
// code is positive in each case. Must be called while the handle is alive, as the number is read
// from it.
OndrelError creationFailure(archive *handle)
{
    const int code = archive_errno(handle);
    return OndrelError(backupDomain, code > 0 ? code : 1, QStringLiteral("Could not create the backup archive."));
}

// write() may take fewer bytes than offered, so the loop advances by what was taken until nothing
// is left. A call interrupted by a signal is repeated; a result of zero counts as a failure, since
// retrying it could loop without end.
bool writeAll(int fd, const char *bytes, size_t count)
{
    while (count > 0) {
        const ssize_t written = ::write(fd, bytes, count);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        bytes += written;
        count -= size_t(written);
    }
    return true;
}

// The folder at the top of the archive, for its owner only.
std::optional<OndrelError> writeFolderEntry(archive *handle, const QString &folderName)
{
    const Entry entry(archive_entry_new());
    // With its slash this name equals the prefix unpack() strips, so the entry is recognised there
    // by the empty name that remains.
    archive_entry_set_pathname(entry.get(), (folderName + u'/').toUtf8().constData());
    archive_entry_set_filetype(entry.get(), AE_IFDIR);
    archive_entry_set_perm(entry.get(), 0700);
    archive_entry_set_mtime(entry.get(), std::time(nullptr), 0);
    if (archive_write_header(handle, entry.get()) != ARCHIVE_OK)
        return creationFailure(handle);
    return std::nullopt;
}

// One member, read without following a link: only a regular file's bytes go into a backup.
std::optional<OndrelError> writeMember(archive *handle, const QString &folderName,
                                       const BackupArchive::Member &member, qint64 &total)
{
    // O_NONBLOCK keeps the opening of a pipe without a writer from hanging; the kind of file is
    // checked only afterwards.
    FileDescriptor source(::open(QFile::encodeName(member.path).constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
    if (source.get() < 0)
        return copyFailure(member.name, errno, errorText(errno));
    struct stat status {};
    // Asked of the open descriptor, not the path, so the file that is checked is the one that is
    // read, even if the path is replaced meanwhile.
    if (::fstat(source.get(), &status) != 0)
        return copyFailure(member.name, errno, errorText(errno));
    if (!S_ISREG(status.st_mode))
        return copyFailure(member.name, EINVAL, QStringLiteral("it is not a regular file"));
    if (status.st_size > BackupArchive::maximumEntrySize)
        return copyFailure(member.name, EFBIG,
                           QStringLiteral("it is larger than the %1 MiB a backup holds of one file")
                               .arg(BackupArchive::maximumEntrySize / mebibyte));
    // Counted before the member's header is written. Four members of 64 MiB reach exactly 256 MiB
    // and pass; one more byte in a fifth is refused.
    total += status.st_size;
    if (total > BackupArchive::maximumTotalSize)
        return copyFailure(member.name, EFBIG,
                           QStringLiteral("the backup would be larger than the %1 MiB a restore accepts")
                               .arg(BackupArchive::maximumTotalSize / mebibyte));

    const Entry entry(archive_entry_new());
    archive_entry_set_pathname(entry.get(), (folderName + u'/' + member.name).toUtf8().constData());
    archive_entry_set_filetype(entry.get(), AE_IFREG);
    // Fixed, whatever permissions the source file has.
    archive_entry_set_perm(entry.get(), 0600);
    archive_entry_set_size(entry.get(), status.st_size);
    archive_entry_set_mtime(entry.get(), status.st_mtim.tv_sec, status.st_mtim.tv_nsec);
    if (archive_write_header(handle, entry.get()) != ARCHIVE_OK)
        return creationFailure(handle);

    // Exactly the size the header gives: a file that shrinks meanwhile fails the export.
    std::array<char, chunkSize> buffer{};
    // The minimum also holds back a file that grows: bytes past the stated size are never read.
    // With 70000 bytes, the first read asks for 65536 and, if that is filled, the second for 4464.
    for (qint64 left = status.st_size; left > 0;) {
        const ssize_t count = ::read(source.get(), buffer.data(), size_t(std::min<qint64>(left, qint64(buffer.size()))));
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0)
            return copyFailure(member.name, errno, errorText(errno));
        if (count == 0)
            return copyFailure(member.name, EIO, QStringLiteral("it changed while it was read"));
        if (archive_write_data(handle, buffer.data(), size_t(count)) != count)
            return creationFailure(handle);
        left -= count;
    }
    // Finishing the entry here reports a failure to write its remaining compressed data now,
    // rather than at the next header.
    if (archive_write_finish_entry(handle) != ARCHIVE_OK)
        return creationFailure(handle);
    return std::nullopt;
}

// Starts from the last, most significant byte: 01 02 gives 2, then 2 * 256 + 1 = 513. At most four
// bytes fit the result.
quint32 littleEndian(const unsigned char *bytes, int count)
{
    quint32 value = 0;
    for (int i = count - 1; i >= 0; --i)
        value = (value << 8) | bytes[i];
    return value;
}

// What the end record of a ZIP archive announces, when it is one a backup may have.
enum class EndRecord { refused, empty, bounded };

// The ZIP reader loads the whole central directory before the first entry, and takes it from
// the last end record it finds. So the end record must close the file (no comment after it, no
// ZIP64 record before it: a backup needs neither) and announce a central directory of at most
// `maximumEntries` entries in a few kilobytes, right before it.
EndRecord readEndRecord(int fd, qint64 fileSize, int maximumEntries)
{
    constexpr qint64 endRecordSize = 22;
    constexpr qint64 zip64LocatorSize = 20;
    constexpr quint32 maximumDirectorySize = 64 * 1024;
    // Room for 42 bytes: a ZIP64 locator, if there is one, directly followed by the end record. A
    // shorter file fills only part of it, and below 22 bytes there can be no end record at all.
    std::array<unsigned char, endRecordSize + zip64LocatorSize> tail{};
    const qint64 tailSize = std::min<qint64>(fileSize, qint64(tail.size()));
    if (tailSize < endRecordSize || ::pread(fd, tail.data(), size_t(tailSize), fileSize - tailSize) != tailSize)
        return EndRecord::refused;
    // The end record is looked for only in the last 22 bytes, so an archive with anything after it
    // fails the signature test.
    const unsigned char *end = tail.data() + (tailSize - endRecordSize);
    if (std::memcmp(end, "PK\x05\x06", 4) != 0)
        return EndRecord::refused;
    // Only a full 42-byte tail has space for a locator before the end record.
    if (tailSize == qint64(tail.size()) && std::memcmp(tail.data(), "PK\x06\x07", 4) == 0)
        return EndRecord::refused;
    const quint32 thisDisk = littleEndian(end + 4, 2);
    const quint32 directoryDisk = littleEndian(end + 6, 2);
    const quint32 entriesHere = littleEndian(end + 8, 2);
    const quint32 entries = littleEndian(end + 10, 2);
    const quint32 directorySize = littleEndian(end + 12, 4);
    const quint32 directoryOffset = littleEndian(end + 16, 4);
    const quint32 commentSize = littleEndian(end + 20, 2);
    // The directory has to end exactly where the end record begins: in a file of 1000 bytes, a
    // directory of 200 must start at 778, as 778 + 200 = 1000 - 22. The sum is made in 64 bits, so
    // large 32-bit fields cannot wrap round to a match.
    if (thisDisk != 0 || directoryDisk != 0 || entriesHere != entries || commentSize != 0
        || entries > quint32(maximumEntries) || directorySize > maximumDirectorySize
        || qint64(directoryOffset) + directorySize != fileSize - endRecordSize)
        return EndRecord::refused;
    // A well-formed archive without entries is kept apart, because unpack() reports it as not a
    // backup rather than as unreadable.
    return entries == 0 ? EndRecord::empty : EndRecord::bounded;
}

// The current entry's bytes into a new file of the unpacked folder, counted against both bounds
// as they come: the sizes a ZIP header states are not trusted.
std::optional<OndrelError> unpackFile(archive *handle, int folder, const QString &folderPath, const QString &name,
                                      qint64 &total)
{
    const QString path = folderPath + u'/' + name;
    // Opened relative to the folder's descriptor, so the file lands in the folder unpack() made
    // even if its path is changed meanwhile. O_EXCL refuses a name that already exists; the full
    // path serves only the messages.
    FileDescriptor target(::openat(folder, QFile::encodeName(name).constData(),
                               O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, S_IRUSR | S_IWUSR));
    if (target.get() < 0)
        return writeFailure(path, errno, errorText(errno));
    std::array<char, chunkSize> buffer{};
    qint64 written = 0;
    for (;;) {
        const la_ssize_t count = archive_read_data(handle, buffer.data(), buffer.size());
        if (count < 0)
            return BackupArchive::unreadableArchive();
        if (count == 0)
            break;
        written += count;
        total += count;
        // Checked before the write, so the chunk that crosses a bound never reaches the disk.
        if (written > BackupArchive::maximumEntrySize || total > BackupArchive::maximumTotalSize)
            return BackupArchive::unreadableArchive();
        if (!writeAll(target.get(), buffer.data(), size_t(count)))
            return writeFailure(path, errno, errorText(errno));
    }
    // Closed by hand, so that a write error the system reports only on closing fails the
    // unpacking.
    if (!target.close())
        return writeFailure(path, errno, errorText(errno));
    return std::nullopt;
}

} // namespace

OndrelError BackupArchive::unreadableArchive()
{
    return OndrelError(backupDomain, unreadableArchiveCode, QStringLiteral("Could not read this backup archive."));
}

OndrelError BackupArchive::notABackup()
{
    return OndrelError(backupDomain, notABackupCode, QStringLiteral("This is not a Ondrel backup."));
}

std::optional<OndrelError> BackupArchive::create(const QString &folderName, const QList<Member> &members,
                                                 const QString &destination)
{
    // The temporary file is made in the destination's folder, as a rename replaces a file in one
    // step only within one file system.
    const QFileInfo target(destination);
    // Owner-only before the first byte of the archive is in it.
    QTemporaryFile partial(target.absolutePath() + QStringLiteral("/.") + target.fileName() + QStringLiteral(".XXXXXX"));
    if (!partial.open())
        return writeFailure(target.absoluteFilePath(), 5, partial.errorString());

    {
        // This scope frees the handle before the file is synced and renamed. A return from inside
        // it also deletes the temporary file.
        const WriteArchive handle(archive_write_new());
        // A last block of one byte means no padding. Padding after the end record would make
        // readEndRecord() refuse the archive.
        if (archive_write_set_format_zip(handle.get()) != ARCHIVE_OK
            || archive_write_zip_set_compression_deflate(handle.get()) != ARCHIVE_OK
            || archive_write_set_bytes_in_last_block(handle.get(), 1) != ARCHIVE_OK
            || archive_write_open_fd(handle.get(), partial.handle()) != ARCHIVE_OK)
            return creationFailure(handle.get());
        if (auto error = writeFolderEntry(handle.get(), folderName))
            return error;
        qint64 total = 0;
        for (const Member &member : members) {
            if (auto error = writeMember(handle.get(), folderName, member, total))
                return error;
        }
        // Closing writes the central directory and the end record; until it succeeds the archive
        // cannot be read back.
        if (archive_write_close(handle.get()) != ARCHIVE_OK)
            return creationFailure(handle.get());
    }
    // Synced before the rename, so that a crash does not leave the destination's name on contents
    // that never reached the disk.
    if (::fsync(partial.handle()) != 0)
        return writeFailure(target.absoluteFilePath(), errno, errorText(errno));

    std::error_code error;
    // Unlike QFile::rename(), this replaces an existing destination.
    fs::rename(fs::path(QFile::encodeName(partial.fileName()).toStdString()),
               fs::path(QFile::encodeName(target.absoluteFilePath()).toStdString()), error);
    if (error)
        return writeFailure(target.absoluteFilePath(), error.value(), QString::fromStdString(error.message()));
    // Only now, since until the rename succeeds each return must delete the partial file.
    partial.setAutoRemove(false);
    return std::nullopt;
}

std::optional<OndrelError> BackupArchive::unpack(const QString &archivePath, const QString &unpackFolder,
                                                 const QString &folderName, const QStringList &fileNames)
{
    // Whatever the chosen path is, only a regular file of bounded size is read: a pipe would
    // never end.
    FileDescriptor source(::open(QFile::encodeName(archivePath).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (source.get() < 0)
        return OndrelError(QStringLiteral("Ondrel"), errno,
                           QStringLiteral("Could not open “%1”: %2.").arg(archivePath, errorText(errno)));
    struct stat status {};
    if (::fstat(source.get(), &status) != 0 || !S_ISREG(status.st_mode) || status.st_size > maximumArchiveSize)
        return unreadableArchive();
    // The folder and each file once at most.
    const int maximumEntries = int(fileNames.size()) + 1;
    // Runs before libarchive opens the file, which would otherwise load a directory of whatever
    // size the archive announces.
    switch (readEndRecord(source.get(), status.st_size, maximumEntries)) {
    case EndRecord::refused:
        return unreadableArchive();
    case EndRecord::empty:
        return notABackup();
    case EndRecord::bounded:
        break;
    }

    const QString folderPath = unpackFolder + u'/' + folderName;
    // Fails if the folder exists, so unpacking always begins in an empty one.
    if (::mkdir(QFile::encodeName(folderPath).constData(), S_IRWXU) != 0)
        return OndrelError(QStringLiteral("Ondrel"), errno, QStringLiteral("Could not create the folder “%1”.").arg(folderPath));
    // A link put in the folder's place is refused. unpackFile() creates its files through this
    // descriptor.
    FileDescriptor folder(::open(QFile::encodeName(folderPath).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (folder.get() < 0)
        return OndrelError(QStringLiteral("Ondrel"), errno, QStringLiteral("Could not create the folder “%1”.").arg(folderPath));

    // The ZIP reader that takes each entry's kind from the central directory: the local headers
    // that a streaming reader goes by cannot tell a link from a file.
    const ReadArchive handle(archive_read_new());
    // No other format is enabled, so a tar archive, for example, is not recognised.
    if (archive_read_support_format_zip_seekable(handle.get()) != ARCHIVE_OK
        || archive_read_open_fd(handle.get(), source.get(), chunkSize) != ARCHIVE_OK)
        return unreadableArchive();

    const QString prefix = folderName + u'/';
    // Each name is taken once, whatever the central directory lists.
    QSet<QString> seen;
    qint64 total = 0;
    for (;;) {
        archive_entry *entry = nullptr;
        const int result = archive_read_next_header(handle.get(), &entry);
        if (result == ARCHIVE_EOF)
            break;
        // Warnings are refused too, not only errors.
        if (result != ARCHIVE_OK)
            return unreadableArchive();
        const char *pathname = archive_entry_pathname(entry);
        if (!pathname)
            return unreadableArchive();
        const QString name = QString::fromUtf8(pathname);
        const bool isFolder = archive_entry_filetype(entry) == AE_IFDIR;
        QString relative;
        // For a folder "X", "X/a" leaves "a", while "X/" and "X" leave an empty name; "Y/a" is no
        // backup.
        if (name.startsWith(prefix))
            relative = name.mid(prefix.size());
        else if (name != folderName)
            return notABackup();
        // A folder entry "X/a/" becomes "a", so it passes as a known name and is then refused for
        // its kind: unreadable, not a foreign archive.
        if (isFolder && relative.endsWith(u'/'))
            relative.chop(1);
        // An exact match with the caller's list; a deeper path such as "b/a" passes only if it is
        // listed itself.
        if (!relative.isEmpty() && !fileNames.contains(relative))
            return notABackup();
        if (seen.contains(relative))
            return unreadableArchive();
        // The empty name is recorded as well, so the top folder may also appear only once.
        seen.insert(relative);

        if (relative.isEmpty()) {
            if (!isFolder)
                return unreadableArchive();
            continue;
        }
        if (archive_entry_filetype(entry) != AE_IFREG || archive_entry_hardlink(entry) || archive_entry_symlink(entry)
            || archive_entry_is_encrypted(entry))
            return unreadableArchive();
        // An early refusal by the stated size; unpackFile() still counts, as that size may be
        // unset or false.
        if (archive_entry_size_is_set(entry) && archive_entry_size(entry) > maximumEntrySize)
            return unreadableArchive();
        if (auto error = unpackFile(handle.get(), folder.get(), folderPath, relative, total))
            return error;
    }
    // Reached when each entry found was accepted. A listed name without an entry is no error here.
    return std::nullopt;
}

} // namespace ondrel::platform
