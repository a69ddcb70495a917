// Following the backend's scan, the movie folders and their availability, rescans and cancel.
#include "AppState.h"

#include "SettingsKeys.h"
#include "formats/ScanStatus.h"
#include "platform/OndrelError.h"
#include "platform/RegularFile.h"

#include <QFileInfo>
#include <QTimer>

#include <chrono>

using namespace std::chrono_literals;

namespace ondrel {
namespace {

// The delay counts from the backend's successful reply to a rescan request, not from the request
// itself.
constexpr auto indexReloadAfterRescanDelay = 1500ms;
const QString driveBackReason = QStringLiteral("A library drive became available again.");

QString scanStatusPath()
{
    return AppState::backendFolderURL(QStringLiteral("Backend")) + QStringLiteral("/cache/scan-status.json");
}

// The file holds a few counts and names; a larger one is refused unread, as a broken one is,
// so that the two-second tick stays cheap whatever is put there.
constexpr qint64 scanStatusSizeLimit = qint64(1) << 20;

// The status file's bytes; none when it is not a regular file, cannot be read, or is larger
// than the limit.
std::optional<QByteArray> readScanStatusFile()
{
    // The result is left non-const so that its bytes can be moved into the returned optional
    // instead of copied.
    platform::FileBytes file = platform::readRegularFile(scanStatusPath(), scanStatusSizeLimit);
    if (!file.wasRead())
        return std::nullopt;
    return std::move(file.bytes);
}

// A plain file at the path, or a folder that exists but cannot be read, counts as unavailable. The
// QFileInfo is built anew on each call, so no cached file state carries over from an earlier
// check.
bool folderIsAvailable(const QString &path)
{
    const QFileInfo info(path);
    return info.exists() && info.isDir() && info.isReadable();
}

// Only a JSON true counts as success; a missing "ok", the string "true" or the number 1 is a
// failure.
bool replySucceeded(const AppState::ManagementReply &reply)
{
    const QJsonValue ok = reply.value(QStringLiteral("ok"));
    return ok.isBool() && ok.toBool();
}

// The fallback is used when "error" is missing or not a string; an empty string is returned as it
// is.
QString replyError(const AppState::ManagementReply &reply, const QString &fallback)
{
    const QJsonValue error = reply.value(QStringLiteral("error"));
    return error.isString() ? error.toString() : fallback;
}

} // namespace

// A file that cannot be read or parsed ends the refresh before any property changes, so the last
// good values stay in place.
void AppState::refreshScanProgress()
{
    const std::optional<QByteArray> bytes = readScanStatusFile();
    if (!bytes)
        return;
    const std::optional<formats::ScanStatus> read = formats::parseScanStatus(*bytes);
    if (!read)
        return;
    const formats::ScanStatus &status = *read;
    // This has to be worked out before isScanning is updated below, as the old value is what shows
    // the change from running to ended.
    const bool scanJustEnded = isScanning() && !status.scanning;

    scanDiscovered.update(status.discovered);
    scanProcessed.update(status.processed);
    scanTotal.update(status.total);
    scanCurrentFile.update(status.currentFile);
    scanUnavailableRoots.update(status.unavailableRoots);
    isScanning.update(status.scanning);
    // Milliseconds become fractional seconds, so 1500 becomes 1.5.
    const double now = static_cast<double>(m_now().toMSecsSinceEpoch()) / 1000.0;
    scanElapsedText.update(formats::scanElapsedText(status, now));

    const formats::ScanPhaseTexts texts = formats::scanPhaseTexts(status);
    // This condition and the one after the progress texts exclude each other, so the summary is
    // updated at most once per read: before the progress while scanning, after it otherwise.
    if (status.scanning && texts.completionSummary)
        scanCompletionSummary.update(*texts.completionSummary);
    if (texts.progress)
        scanProgress.update(*texts.progress);
    if (texts.progressText)
        scanProgressText.update(*texts.progressText);
    if (!status.scanning && texts.completionSummary)
        scanCompletionSummary.update(*texts.completionSummary);
    // The line is taken from the property, so when this read brought no progress text the previous
    // one is used.
    if (texts.progressIsServerLine)
        backendStatusText.update(scanProgressText());
    // The backend writes its last index before the status turns complete, so that index may
    // already have been loaded while the scan still ran; a fresh load sets the running line.
    if (scanJustEnded && serverRunning())
        refreshLibraryIndex(true);
}

void AppState::addMovieFolder(const QString &path)
{
    // Paths are compared as exact strings, so "/films" and "/films/" count as two folders.
    if (selectedMovieFolders().contains(path))
        return;
    selectedMovieFolders.set(selectedMovieFolders() + QStringList{path});
    saveFoldersAndRescan();
}

void AppState::removeMovieFolder(qsizetype index)
{
    // With three folders, indexes 0 to 2 are accepted; anything else returns without saving or
    // restarting.
    if (index < 0 || index >= selectedMovieFolders().size())
        return;
    QStringList folders = selectedMovieFolders();
    folders.removeAt(index);
    selectedMovieFolders.set(folders);
    saveFoldersAndRescan();
}

// The selection is stored before the configuration is written. If that write fails, the new
// selection stays stored, the error is shown, and the server is neither started nor restarted.
void AppState::saveFoldersAndRescan()
{
    m_defaults.set(keys::movieFolders, selectedMovieFolders());
    try {
        writeBackendConfig();
    } catch (const OndrelError &error) {
        backendError.set(error.message());
        return;
    }
    // The backend rescans because it starts again with the new configuration.
    if (serverRunning())
        restartServer();
    else
        startServer();
}

// A returned drive is found by comparing each folder with the state stored by the previous call.
// The state is stored even when triggerRecovery is false or the server is stopped, so a return
// first seen then does not cause a rescan on a later call.
void AppState::refreshFolderAvailability(bool triggerRecovery)
{
    QList<FolderAvailability> availability;
    QHash<QString, bool> byPath;
    for (const QString &path : selectedMovieFolders()) {
        const bool available = folderIsAvailable(path);
        availability << FolderAvailability{path, available};
        byPath.insert(path, available);
    }

    if (triggerRecovery && serverRunning()) {
        for (const FolderAvailability &folder : std::as_const(availability)) {
            const auto previous = m_previousFolderAvailability.constFind(folder.path);
            // A folder with no earlier entry, as on the first call or just after being added, is
            // not treated as having come back; it must have been recorded as unavailable.
            if (folder.available && previous != m_previousFolderAvailability.cend() && !previous.value()) {
                // One rescan covers every folder that came back.
                requestLibraryRescan(driveBackReason);
                break;
            }
        }
    }

    // This replaces the whole map, and only after the comparison above has used the old one.
    // Removed folders drop out, so one that is added again later starts without a previous state.
    m_previousFolderAvailability = byPath;
    folderAvailability.update(availability);
}

// With the server stopped, starting it takes the place of the command, and the reason is not
// shown.
void AppState::requestLibraryRescan(const std::optional<QString> &reason)
{
    if (!serverRunning()) {
        startServer();
        return;
    }
    runManagementCommand(QJsonObject{{QStringLiteral("command"), QStringLiteral("request-library-rescan")}},
                         [this, reason](const ManagementReply &reply) {
                             if (!replySucceeded(reply)) {
                                 diagnosticsMessage.set(
                                     replyError(reply, QStringLiteral("Could not request a library rescan.")));
                                 return;
                             }
                             // Setting this at once lets cancelLibraryScan act before the next
                             // status read. It also means that the next read reporting no scan
                             // counts as a scan that just ended.
                             isScanning.set(true);
                             scanProgress.set(0.0);
                             scanProgressText.set(QStringLiteral("Scan requested…"));
                             scanCurrentFile.set(QString());
                             scanDiscovered.set(0);
                             scanProcessed.set(0);
                             scanTotal.set(0);
                             backendStatusText.set(QStringLiteral("Running • scan requested"));
                             if (reason)
                                 diagnosticsMessage.set(*reason);
                             // Passing this as the context object drops the pending reload if the
                             // AppState is destroyed first.
                             QTimer::singleShot(indexReloadAfterRescanDelay, this,
                                                [this] { refreshLibraryIndex(true); });
                         });
}

// Success changes only the messages; isScanning stays true until refreshScanProgress reads a
// status that says the scan has stopped.
void AppState::cancelLibraryScan()
{
    if (!isScanning())
        return;
    runManagementCommand(QJsonObject{{QStringLiteral("command"), QStringLiteral("cancel-library-scan")}},
                         [this](const ManagementReply &reply) {
                             if (!replySucceeded(reply)) {
                                 diagnosticsMessage.set(
                                     replyError(reply, QStringLiteral("Could not cancel the library scan.")));
                                 return;
                             }
                             scanProgressText.set(QStringLiteral("Cancelling scan…"));
                             diagnosticsMessage.set(QStringLiteral(
                                 "Cancelling the current library scan. The existing library index will be kept."));
                         });
}

} // namespace ondrel
