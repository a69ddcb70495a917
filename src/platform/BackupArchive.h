#pragma once

#include "OndrelError.h"

#include <QString>

#include <optional>

namespace ondrel::platform {

// The ZIP archive of a configuration backup, made and read with bsdtar. An archive holds one
// folder and nothing else; it carries accounts and secrets, so it is written for its owner only
// and read with suspicion.
class BackupArchive {
public:
    static constexpr qint64 maximumEntrySize = 64LL * 1024 * 1024;

    // Writes `stagingRoot`/`folderName`, the folder itself as the top entry, to `destination`
    // (mode 0600). An existing destination is replaced whole, and only when the archive is
    // complete. A failing archiver gives ("OndrelBackup", its status, "Could not create the
    // backup archive.").
    static std::optional<OndrelError> create(const QString &stagingRoot, const QString &folderName,
                                             const QString &destination);

    // Unpacks `archive` into `unpackFolder`, which must exist and be private. Refuses, as
    // ("OndrelBackup", 2, "Could not read this backup archive."), anything but a ZIP archive
    // whose every entry is a regular file or folder inside `folderName`, each file at most
    // maximumEntrySize bytes. After success the unpacked files are owner-only (0600, folders 0700).
    static std::optional<OndrelError> unpack(const QString &archive, const QString &unpackFolder,
                                             const QString &folderName);
};

} // namespace ondrel::platform
