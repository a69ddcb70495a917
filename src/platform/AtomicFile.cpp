#include "AtomicFile.h"

#include <QSaveFile>

namespace ondrel::platform {

std::optional<QString> writeFileAtomically(const QString &path, const QByteArray &bytes)
{
    QSaveFile file(path);
    // Flushed by hand: commit() does not notice a buffered write that failed (a full disk) and
    // would put a cut-off file in place.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.flush() || !file.commit())
        return file.errorString();
    return std::nullopt;
}

} // namespace ondrel::platform
