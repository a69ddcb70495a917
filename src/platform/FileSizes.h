#pragma once

#include <QString>

namespace ondrel::platform {

// The bytes of every entry below a folder (not following links); 0 when it cannot be walked.
quint64 directorySize(const QString &folder);

// A byte count as file managers print it: decimal units, whole kilobytes, megabytes to one
// place, larger sizes to two ("4.70 GB").
QString byteCountText(quint64 bytes);

} // namespace ondrel::platform
