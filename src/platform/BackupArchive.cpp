#include "BackupArchive.h"

#include "ToolRunner.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryFile>

#include <filesystem>

namespace ondrel::platform {
namespace {

namespace fs = std::filesystem;

const QString archiver = QStringLiteral("/usr/bin/bsdtar");
const QString backupDomain = QStringLiteral("OndrelBackup");
constexpr int unreadableArchiveCode = 2;

OndrelError unreadableArchive()
{
    return OndrelError(backupDomain, unreadableArchiveCode, QStringLiteral("Could not read this backup archive."));
}

OndrelError launchFailure(const ToolResult &result)
{
    return OndrelError(QStringLiteral("Ondrel"), result.status,
                       QStringLiteral("Could not run “%1”: %2").arg(archiver, result.error));
}

// The listing's month names and its escaping of odd characters do not depend on the user's
// language.
QProcessEnvironment archiverEnvironment()
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    return environment;
}

fs::path fsPath(const QString &path)
{
    return fs::path(QFile::encodeName(path).toStdString());
}

// bsdtar also reads tar, cpio and even plain text lists; only a ZIP archive is a backup.
bool startsWithZipSignature(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) && file.read(2) == "PK";
}

// Whether a name of the listing lies inside the folder and climbs nowhere.
bool isInsideFolder(const QString &name, const QString &folderName)
{
    if (name != folderName && name != folderName + u'/' && !name.startsWith(folderName + u'/'))
        return false;
    return !name.split(u'/').contains(QStringLiteral(".."));
}

// Checks every line of `bsdtar -tv`: "MODE LINKS OWNER GROUP SIZE MONTH DAY TIME-OR-YEAR NAME".
// An empty listing is refused too: output that could not be decoded reads as empty.
bool listingIsAcceptable(const QString &listing, const QString &folderName)
{
    if (listing.isEmpty())
        return false;
    static const QRegularExpression line(QStringLiteral(R"(^(\S)\S*\s+\d+\s+\S+\s+\S+\s+(\d+)\s+\S+\s+\d+\s+\S+ (.+)$)"));
    for (const QString &text : listing.split(u'\n', Qt::SkipEmptyParts)) {
        const QRegularExpressionMatch match = line.match(text);
        if (!match.hasMatch())
            return false;
        const QString type = match.captured(1);
        if (type != u"-" && type != u"d")
            return false;
        bool sizeRead = false;
        const qint64 size = match.captured(2).toLongLong(&sizeRead);
        if (!sizeRead || size > BackupArchive::maximumEntrySize)
            return false;
        if (!isInsideFolder(match.captured(3), folderName))
            return false;
    }
    return true;
}

// Walks what was unpacked without following links: only the folder at the top, and inside it
// only folders and regular files of one link within the size cap. Each is made owner-only as it
// is met, so that a folder unpacked without access can still be walked.
bool unpackedTreeIsAcceptable(const QString &unpackFolder, const QString &folderName)
{
    const fs::path root = fsPath(unpackFolder);
    const fs::path top = fsPath(folderName);
    std::error_code error;
    for (fs::recursive_directory_iterator it(root, error), end; !error && it != end; it.increment(error)) {
        const fs::path relative = it->path().lexically_relative(root);
        if (relative.empty() || *relative.begin() != top)
            return false;
        const fs::file_status status = it->symlink_status(error);
        if (error)
            return false;
        if (fs::is_directory(status)) {
            fs::permissions(it->path(), fs::perms::owner_all, error);
        } else if (fs::is_regular_file(status)) {
            if (it->hard_link_count(error) != 1 || error || it->file_size(error) > BackupArchive::maximumEntrySize)
                return false;
            fs::permissions(it->path(), fs::perms::owner_read | fs::perms::owner_write, error);
        } else {
            return false;
        }
        if (error)
            return false;
    }
    return !error;
}

} // namespace

std::optional<OndrelError> BackupArchive::create(const QString &stagingRoot, const QString &folderName,
                                                 const QString &destination)
{
    const QFileInfo target(destination);
    // Made owner-only before the first byte of the archive is in it.
    QTemporaryFile partial(target.absolutePath() + QStringLiteral("/.") + target.fileName() + QStringLiteral(".XXXXXX"));
    if (!partial.open())
        return OndrelError(QStringLiteral("Ondrel"), 5,
                           QStringLiteral("Could not write “%1”: %2.").arg(target.absoluteFilePath(), partial.errorString()));
    partial.close();

    const ToolResult result = runTool(archiver,
                                      {QStringLiteral("--format"), QStringLiteral("zip"), QStringLiteral("-cf"),
                                       partial.fileName(), QStringLiteral("-C"), stagingRoot, folderName},
                                      archiverEnvironment());
    if (result.status < 0)
        return launchFailure(result);
    if (result.status != 0)
        return OndrelError(backupDomain, result.status, QStringLiteral("Could not create the backup archive."));

    std::error_code error;
    fs::rename(fsPath(partial.fileName()), fsPath(target.absoluteFilePath()), error);
    if (error)
        return OndrelError(QStringLiteral("Ondrel"), error.value(),
                           QStringLiteral("Could not write “%1”: %2.")
                               .arg(target.absoluteFilePath(), QString::fromStdString(error.message())));
    partial.setAutoRemove(false);
    return std::nullopt;
}

std::optional<OndrelError> BackupArchive::unpack(const QString &archive, const QString &unpackFolder,
                                                 const QString &folderName)
{
    if (!startsWithZipSignature(archive))
        return unreadableArchive();

    // Checked from the archive's own directory before anything is written.
    const ToolResult listing = runTool(archiver, {QStringLiteral("-tvf"), archive}, archiverEnvironment());
    if (listing.status < 0)
        return launchFailure(listing);
    if (listing.status != 0 || !listingIsAcceptable(listing.output, folderName))
        return unreadableArchive();

    // No owners, permissions, attributes or flags from the archive: only names and contents.
    const ToolResult unpacked = runTool(archiver,
                                        {QStringLiteral("-xf"), archive, QStringLiteral("-C"), unpackFolder,
                                         QStringLiteral("--no-same-owner"), QStringLiteral("--no-same-permissions"),
                                         QStringLiteral("--no-xattrs"), QStringLiteral("--no-acls"),
                                         QStringLiteral("--no-fflags")},
                                        archiverEnvironment());
    if (unpacked.status < 0)
        return launchFailure(unpacked);
    // The listing may not show everything (a size it does not know), so the result is checked too.
    if (unpacked.status != 0 || !unpackedTreeIsAcceptable(unpackFolder, folderName))
        return unreadableArchive();
    return std::nullopt;
}

} // namespace ondrel::platform
