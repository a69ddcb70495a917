#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace ondrel::platform {

// Replaces the file at `path` with `bytes` in one step (a temporary file, then a rename).
// Returns why it failed, or nothing on success; on failure the old file is untouched.
std::optional<QString> writeFileAtomically(const QString &path, const QByteArray &bytes);

} // namespace ondrel::platform
