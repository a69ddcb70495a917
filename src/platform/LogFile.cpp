#include "LogFile.h"

#include <QDir>
#include <QFileInfo>

namespace ondrel::platform {

std::unique_ptr<QFile> openLogForAppending(const QString &path)
{
    QDir().mkpath(QFileInfo(path).path());
    auto file = std::make_unique<QFile>(path);
    // Append mode: every write lands at the end, also when the child writes through both
    // of its output streams at once.
    if (!file->open(QIODevice::WriteOnly | QIODevice::Append))
        return nullptr;
    if (!file->seek(file->size()))
        return nullptr;
    return file;
}

} // namespace ondrel::platform
