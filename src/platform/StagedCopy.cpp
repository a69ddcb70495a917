#include "StagedCopy.h"

#include "FileDescriptor.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace ondrel::platform {
namespace {

namespace fs = std::filesystem;

fs::path fsPath(const QString &path)
{
    return fs::path(QFile::encodeName(path).toStdString());
}

// A copied folder's own permissions and date, applied once everything inside it is written:
// a folder without write access could not take its items otherwise, and adding them would
// change its date.
struct FolderAttributes {
    fs::path path;
    fs::perms permissions;
    fs::file_time_type modified;
};

// Copies the bytes in [from, to) of `in` to the same place in `out`.
bool copyRange(int in, int out, off_t from, off_t to)
{
    off_t readAt = from;
    off_t writeAt = from;
    while (readAt < to) {
        const ssize_t copied = ::copy_file_range(in, &readAt, out, &writeAt, size_t(to - readAt), 0);
        if (copied > 0)
            continue;
        if (copied == 0)
            return false; // the file shrank while it was copied
        if (errno == EINTR)
            continue;
        if (errno != EXDEV && errno != ENOSYS && errno != EINVAL && errno != EOPNOTSUPP)
            return false;
        // A file system that cannot copy between descriptors: read and write.
        char buffer[1 << 16];
        while (readAt < to) {
            const ssize_t got = ::pread(in, buffer, size_t(std::min<off_t>(to - readAt, sizeof buffer)), readAt);
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0)
                return false;
            for (ssize_t done = 0; done < got;) {
                const ssize_t put = ::pwrite(out, buffer + done, size_t(got - done), writeAt);
                if (put < 0 && errno == EINTR)
                    continue;
                if (put <= 0)
                    return false;
                done += put;
                writeAt += put;
            }
            readAt += got;
        }
    }
    return true;
}

// Copies a regular file's data and permissions. Holes stay holes: a sparse file takes no more
// room in the copy than in the original.
bool copyFileData(const fs::path &from, const fs::path &to)
{
    FileDescriptor in(::open(from.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
    struct stat status {};
    if (in.get() < 0 || ::fstat(in.get(), &status) != 0 || !S_ISREG(status.st_mode))
        return false;
    FileDescriptor out(::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, S_IRUSR | S_IWUSR));
    if (out.get() < 0)
        return false;
    const off_t size = status.st_size;
    for (off_t offset = 0; offset < size;) {
        off_t data = ::lseek(in.get(), offset, SEEK_DATA);
        if (data < 0 && errno == ENXIO)
            break; // nothing but a hole up to the end
        if (data < 0)
            data = offset; // a file system that does not say where its holes are
        off_t hole = ::lseek(in.get(), data, SEEK_HOLE);
        if (hole < 0 || hole > size)
            hole = size;
        if (!copyRange(in.get(), out.get(), data, hole))
            return false;
        offset = hole;
    }
    return ::ftruncate(out.get(), size) == 0 && ::fchmod(out.get(), status.st_mode & 07777) == 0 && out.close();
}

// Whether a link's target, read from the link's own folder, stays inside `root`. Only relative
// targets can: an absolute one names the original's folder or somewhere else, never the copy.
bool staysInside(const fs::path &link, const fs::path &target, const fs::path &root)
{
    if (target.is_absolute())
        return false;
    const fs::path relative = (link.parent_path() / target).lexically_normal().lexically_relative(root);
    return !relative.empty() && *relative.begin() != "..";
}

bool copyTree(const fs::path &from, const fs::path &to, const fs::path &root, std::vector<FolderAttributes> &folders)
{
    std::error_code error;
    const fs::file_status status = fs::symlink_status(from, error);
    if (error)
        return false;
    switch (status.type()) {
    case fs::file_type::symlink: {
        const fs::path target = fs::read_symlink(from, error);
        if (error)
            return false;
        if (!staysInside(from, target, root))
            return true; // it would lead the copy out of its own folder: left out
        fs::create_symlink(target, to, error);
        return !error;
    }
    case fs::file_type::regular: {
        if (!copyFileData(from, to))
            return false;
        // The date is kept where it can be; a copy without it still holds all the data.
        const fs::file_time_type modified = fs::last_write_time(from, error);
        if (!error)
            fs::last_write_time(to, modified, error);
        return true;
    }
    case fs::file_type::directory: {
        const fs::file_time_type modified = fs::last_write_time(from, error);
        if (error || !fs::create_directory(to, error) || error)
            return false;
        fs::permissions(to, fs::perms::owner_all, fs::perm_options::replace, error);
        if (error)
            return false;
        folders.push_back({to, status.permissions(), modified});
        for (fs::directory_iterator it(from, error), end; !error && it != end; it.increment(error)) {
            if (!copyTree(it->path(), to / it->path().filename(), root, folders))
                return false;
        }
        return !error;
    }
    default:
        return true;
    }
}

bool applyFolderAttributes(const std::vector<FolderAttributes> &folders)
{
    // Innermost first, so that every folder is still writable while its items are finished.
    for (auto it = folders.rbegin(); it != folders.rend(); ++it) {
        std::error_code dateError;
        fs::last_write_time(it->path, it->modified, dateError);
        std::error_code error;
        fs::permissions(it->path, it->permissions, fs::perm_options::replace, error);
        if (error)
            return false;
    }
    return true;
}

// Moves the finished copy to its name, refusing to replace anything that appeared there.
bool renameIntoPlace(const fs::path &from, const fs::path &to)
{
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return true;
    if (errno != EINVAL && errno != ENOSYS)
        return false;
    // A file system without the no-replace rename.
    std::error_code error;
    if (fs::exists(fs::symlink_status(to, error)))
        return false;
    return std::rename(from.c_str(), to.c_str()) == 0;
}

void makeRemovable(const fs::path &path)
{
    std::error_code error;
    if (!fs::is_directory(fs::symlink_status(path, error)))
        return;
    fs::permissions(path, fs::perms::owner_all, fs::perm_options::add, error);
    for (fs::directory_iterator it(path, error), end; !error && it != end; it.increment(error))
        makeRemovable(it->path());
}

} // namespace

bool itemExists(const QString &path)
{
    std::error_code error;
    return fs::exists(fs::symlink_status(fsPath(path), error));
}

bool removeItem(const QString &path)
{
    const fs::path item = fsPath(path);
    std::error_code error;
    if (!fs::exists(fs::symlink_status(item, error)))
        return true;
    makeRemovable(item);
    fs::remove_all(item, error);
    return !error;
}

bool copyIntoPlace(const QString &source, const QString &destination, const QString &staging, const QString &linkRoot)
{
    std::error_code error;
    const fs::path stagingPath = fsPath(staging);
    if (fs::exists(fs::symlink_status(stagingPath, error)))
        return false;
    std::vector<FolderAttributes> folders;
    const fs::path root = fs::absolute(fsPath(linkRoot), error).lexically_normal();
    if (error)
        return false;
    const bool copied = copyTree(fs::absolute(fsPath(source), error).lexically_normal(), stagingPath, root, folders);
    if (copied && !fs::exists(fs::symlink_status(stagingPath, error)))
        return true; // a socket, pipe or device: nothing to place
    if (copied && applyFolderAttributes(folders) && renameIntoPlace(stagingPath, fsPath(destination)))
        return true;
    removeItem(staging);
    return false;
}

} // namespace ondrel::platform
