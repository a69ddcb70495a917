#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// A settings file on disk, as a file: reading it safely, and keeping it aside when it is damaged.
namespace ondrel::platform {

// The largest settings file that is read; a larger one counts as damaged.
inline constexpr qint64 settingsFileLimit = 64LL * 1024 * 1024;

// The bytes of the settings file at `path`: none when nothing is there, when it is not a regular
// file (a pipe is refused without waiting for a writer), when it cannot be read or is larger
// than settingsFileLimit. `found` tells "nothing there" from the other cases.
std::optional<QByteArray> readSettingsFile(const QString &path, bool *found = nullptr);

// Whether something is at `path` that cannot be read as a settings file: anything but a regular
// file (a folder, a pipe), a file that cannot be opened or is larger than settingsFileLimit,
// or one that does not hold a JSON object. Nothing at all, or a file of only white space, is a
// store without values and not damaged.
bool settingsFileIsDamaged(const QString &path);

// When the settings file at `path` is damaged, renames it, unchanged, to a free name beside it
// that says so ("Ondrel.damaged-20260317-142530.json" for "Ondrel.json") and returns that path.
// Otherwise, or when the rename fails, returns none.
std::optional<QString> keepDamagedSettingsAside(const QString &path);

// Whether a damaged copy of the settings file at `path` has been kept aside beside it.
bool damagedSettingsKeptAside(const QString &path);

} // namespace ondrel::platform
