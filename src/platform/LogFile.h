#pragma once

#include <QFile>

#include <memory>

namespace ondrel::platform {

// Opens a log file for appending, creating it and its folder when needed.
// Returns null when the file cannot be opened; the caller then runs its child without a log.
std::unique_ptr<QFile> openLogForAppending(const QString &path);

} // namespace ondrel::platform
