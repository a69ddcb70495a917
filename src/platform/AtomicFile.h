#pragma once

#include <QByteArray>
#include <QFileDevice>
#include <QString>

#include <optional>

namespace ondrel::platform {

// Replaces the file at `path` with `bytes` in one step (a temporary file, then a rename).
// Returns why it failed, or nothing on success; on failure the old file is untouched.
std::optional<QString> writeFileAtomically(const QString &path, const QByteArray &bytes);

// Replaces the file at `target` with a copy of `source` in one step: the copy is written to a
// temporary name beside the target (never readable by others while it is written) and renamed
// over it with `permissions`. Returns why it failed; on failure the old target is untouched and
// no temporary file is left.
std::optional<QString> replaceFileWithCopy(const QString &source, const QString &target,
                                           QFileDevice::Permissions permissions);

} // namespace ondrel::platform
