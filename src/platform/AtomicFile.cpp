#include "AtomicFile.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSaveFile>

#include <cerrno>
#include <filesystem>

#include <fcntl.h>
#include <unistd.h>

namespace ondrel::platform {
namespace {

// ".<name>.<8 characters>.tmp", the backend's own pattern for temporary files, so that the
// backend clears away one left by a crash at its next start.
QString temporaryNameBeside(const QString &target)
{
    static constexpr char alphabet[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    QString suffix;
    for (int i = 0; i < 8; ++i)
        suffix += QLatin1Char(alphabet[QRandomGenerator::global()->bounded(int(sizeof alphabet - 1))]);
    const QFileInfo info(target);
    return info.path() + QStringLiteral("/.") + info.fileName() + u'.' + suffix + QStringLiteral(".tmp");
}

// A new, empty file only its owner can read, or -1 with errno set.
int createPrivateFile(QString &path, const QString &target)
{
    for (int attempt = 0; attempt < 16; ++attempt) {
        path = temporaryNameBeside(target);
        const int descriptor =
            ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (descriptor >= 0 || errno != EEXIST)
            return descriptor;
    }
    return -1;
}

} // namespace

std::optional<QString> writeFileAtomically(const QString &path, const QByteArray &bytes)
{
    QSaveFile file(path);
    // Flushed by hand: commit() does not notice a buffered write that failed (a full disk) and
    // would put a cut-off file in place.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.flush() || !file.commit())
        return file.errorString();
    return std::nullopt;
}

std::optional<QString> replaceFileWithCopy(const QString &source, const QString &target,
                                           QFileDevice::Permissions permissions)
{
    QFile input(source);
    if (!input.open(QIODevice::ReadOnly))
        return input.errorString();

    QString temporary;
    const int descriptor = createPrivateFile(temporary, target);
    if (descriptor < 0)
        return qt_error_string(errno);
    QFile output;
    output.open(descriptor, QIODevice::WriteOnly | QIODevice::Unbuffered, QFileDevice::AutoCloseHandle);
    const auto fail = [&](const QString &why) -> std::optional<QString> {
        output.close();
        QFile::remove(temporary);
        return why;
    };

    for (QByteArray chunk; !(chunk = input.read(1 << 16)).isEmpty();) {
        if (output.write(chunk) != chunk.size())
            return fail(output.errorString());
    }
    if (input.error() != QFileDevice::NoError)
        return fail(input.errorString());
    // On disk before the rename, so that a crash leaves the old file or the whole new one.
    if (::fsync(descriptor) != 0)
        return fail(qt_error_string(errno));
    output.close();
    if (!QFile::setPermissions(temporary, permissions))
        return fail(QStringLiteral("Could not set the permissions of “%1”.").arg(temporary));

    std::error_code error;
    std::filesystem::rename(QFile::encodeName(temporary).toStdString(), QFile::encodeName(target).toStdString(),
                            error);
    if (error)
        return fail(QString::fromStdString(error.message()));
    return std::nullopt;
}

} // namespace ondrel::platform
