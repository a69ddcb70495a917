/*
 * Asks the file manager over D-Bus to select a file and falls back to opening its folder. Both
 * ways meet in one finish step, which picks the fallback when needed and reports the outcome.
 * Without a session bus it runs before showInFileManager() returns, otherwise from the event loop
 * once the call is answered or fails.
 */
#include "FileManager.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QUrl>

namespace ondrel::platform {
namespace {

const QString fileManagerService = QStringLiteral("org.freedesktop.FileManager1");
const QString fileManagerPath = QStringLiteral("/org/freedesktop/FileManager1");
const QString fileManagerInterface = QStringLiteral("org.freedesktop.FileManager1");
// A file manager that is started by the bus for this call answers well within this; one that
// never answers must not leave the owner without a window.
constexpr int showItemsTimeoutMs = 10'000;

FileManagerOutcome openContainingFolder(const QString &absolutePath)
{
    const QUrl folder = QUrl::fromLocalFile(QFileInfo(absolutePath).absolutePath());
    return QDesktopServices::openUrl(folder) ? FileManagerOutcome::folderOpened : FileManagerOutcome::nothingOpened;
}

} // namespace

void showInFileManager(const QString &filePath, std::function<void(FileManagerOutcome)> done)
{
    if (filePath.isEmpty())
        return;
    const QString absolute = QDir::cleanPath(QFileInfo(filePath).absoluteFilePath());
    // Holds its own copies of the path and the callback, because it can run after this function
    // has returned.
    const auto finish = [absolute, done = std::move(done)](bool shown) {
        const FileManagerOutcome outcome = shown ? FileManagerOutcome::shownSelected : openContainingFolder(absolute);
        if (done)
            done(outcome);
    };

    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        finish(false);
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(fileManagerService, fileManagerPath, fileManagerInterface,
                                                       QStringLiteral("ShowItems"));
    call << QStringList{QUrl::fromLocalFile(absolute).toString(QUrl::FullyEncoded)} << QString();
    auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, showItemsTimeoutMs));
    // The watcher has no parent, so it must delete itself. A timeout or an absent service counts
    // as an error and leads to the folder.
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher, [watcher, finish] {
        watcher->deleteLater();
        finish(!watcher->isError());
    });
}

} // namespace ondrel::platform
