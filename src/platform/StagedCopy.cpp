#include "StagedCopy.h"

#include <QFile>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <system_error>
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

bool copyTree(const fs::path &from, const fs::path &to, std::vector<FolderAttributes> &folders)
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
        fs::create_symlink(target, to, error);
        return !error;
    }
    case fs::file_type::regular: {
        if (!fs::copy_file(from, to, fs::copy_options::none, error) || error)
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
            if (!copyTree(it->path(), to / it->path().filename(), folders))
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

bool copyIntoPlace(const QString &source, const QString &destination, const QString &staging)
{
    std::error_code error;
    const fs::path stagingPath = fsPath(staging);
    if (fs::exists(fs::symlink_status(stagingPath, error)))
        return false;
    std::vector<FolderAttributes> folders;
    const bool copied = copyTree(fsPath(source), stagingPath, folders);
    if (copied && !fs::exists(fs::symlink_status(stagingPath, error)))
        return true; // a socket, pipe or device: nothing to place
    if (copied && applyFolderAttributes(folders) && renameIntoPlace(stagingPath, fsPath(destination)))
        return true;
    removeItem(staging);
    return false;
}

} // namespace ondrel::platform
