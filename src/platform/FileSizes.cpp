#include "FileSizes.h"

#include <QFile>
#include <QLocale>

#include <ftw.h>

#include <limits>

namespace ondrel::platform {

quint64 directorySize(const QString &folder)
{
    // nftw hands each entry's status without a second look-up; one walk at a time per thread.
    static thread_local quint64 total = 0;
    total = 0;
    const auto add = [](const char *, const struct stat *status, int type, struct FTW *place) {
        // The folder itself is not one of its entries.
        if (type != FTW_NS && place->level > 0 && status->st_size > 0)
            total += quint64(status->st_size);
        return 0;
    };
    const QByteArray root = QFile::encodeName(folder);
    if (folder.isEmpty() || ::nftw(root.constData(), add, 16, FTW_PHYS) != 0)
        return 0;
    return total;
}

QString byteCountText(quint64 bytes)
{
    const int precision = bytes < 1'000'000 ? 0 : bytes < 1'000'000'000 ? 1 : 2;
    const qint64 clamped = bytes > quint64(std::numeric_limits<qint64>::max()) ? std::numeric_limits<qint64>::max()
                                                                                : qint64(bytes);
    return QLocale().formattedDataSize(clamped, precision, QLocale::DataSizeSIFormat);
}

} // namespace ondrel::platform
