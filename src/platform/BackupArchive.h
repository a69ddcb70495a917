#pragma once

#include "OndrelError.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace ondrel::platform {

// The ZIP archive of a configuration backup: one folder holding a few named files and nothing
// else. It carries accounts and secrets, so it is written for its owner only and read with
// suspicion: as ZIP and nothing else, only the names a backup holds, each once, no links, each
// file and all of them together within a bound, counted while they are unpacked.
class BackupArchive {
public:
    static constexpr qint64 maximumEntrySize = 64LL * 1024 * 1024;
    static constexpr qint64 maximumTotalSize = 256LL * 1024 * 1024;
    // Stored without compression, the files within the total bound and their headers fit in this.
    static constexpr qint64 maximumArchiveSize = maximumTotalSize + 1024 * 1024;

    // A file to put into the archive: its name inside the folder and where it is read from.
    struct Member {
        QString name;
        QString path;
    };

    // ("OndrelBackup", 2, "Could not read this backup archive."): not a ZIP archive, damaged,
    // or holding something a backup never holds in the place of one of its files.
    static OndrelError unreadableArchive();
    // ("OndrelBackup", 3, "This is not a Ondrel backup."): a ZIP archive with other contents.
    static OndrelError notABackup();

    // Writes `folderName` as the top entry and, inside it, each member to `destination` (mode
    // 0600). A member is read without following a link and must be a regular file within the
    // size bounds, else it fails as ("Ondrel", …, "Could not copy “NAME”: …"). An existing
    // destination is replaced whole, and only when the archive is complete.
    static std::optional<OndrelError> create(const QString &folderName, const QList<Member> &members,
                                             const QString &destination);

    // Unpacks `archive`, which must be a ZIP archive of at most maximumArchiveSize bytes whose
    // central directory lists no more entries than the folder and `fileNames`, into
    // `unpackFolder`/`folderName`, the latter created here; `unpackFolder` must exist and be
    // private. Every entry must be that folder or one of `fileNames` inside it: another name, or
    // no entry at all, is notABackup(); a name met twice, a link, a folder where a file belongs,
    // a file over maximumEntrySize or files together over maximumTotalSize are
    // unreadableArchive(). Nothing is written outside the folder; on a refusal what was unpacked
    // is left for the caller to remove with `unpackFolder`. Unpacked files are owner-only (0600).
    static std::optional<OndrelError> unpack(const QString &archive, const QString &unpackFolder,
                                             const QString &folderName, const QStringList &fileNames);
};

} // namespace ondrel::platform
