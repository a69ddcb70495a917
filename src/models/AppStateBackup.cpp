// Configuration backup and restore: the backend's own files and the application's settings in
// one ZIP archive.
#include "AppState.h"

#include "OndrelThemeStore.h"
#include "SettingsKeys.h"
#include "formats/BackendConfig.h"
#include "platform/AtomicFile.h"
#include "platform/BackupArchive.h"
#include "platform/OndrelError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QUuid>

#include <cerrno>
#include <cmath>
#include <limits>

#include <sys/stat.h>

namespace ondrel {
namespace {

const QString errorDomain = QStringLiteral("Ondrel");
const QString backupFolderName = QStringLiteral("Ondrel Backup");
const QString manifestName = QStringLiteral("manifest.json");
const QString preferencesName = QStringLiteral("preferences.json");
const QString configName = QStringLiteral("fassino-config.json");

struct BackupFile {
    QString name;
    bool isPrivate;  // kept for the owner only, as the backend keeps it
};

// The backend's files a backup carries, in the order both operations walk them.
const QList<BackupFile> backupFileSet = {
    {configName, false},  {QStringLiteral("fassino-auth.json"), true},
    {QStringLiteral("fassino-secrets.json"), true},  {QStringLiteral("metadata-overrides.json"), false},
    {QStringLiteral("web-user-state.json"), true},   {QStringLiteral("web-theme.json"), false},
    {QStringLiteral("session-revocations.json"), true},
};

// Every name inside an archive's folder that a restore accepts.
QStringList backupArchiveNames()
{
    QStringList names{manifestName, preferencesName};
    for (const BackupFile &backupFile : backupFileSet)
        names.append(backupFile.name);
    return names;
}

// What is at the path itself, a link not followed; nothing when nothing is there.
std::optional<mode_t> itemType(const QString &path)
{
    struct stat status {};
    if (::lstat(QFile::encodeName(path).constData(), &status) != 0)
        return errno == ENOENT ? std::nullopt : std::optional<mode_t>(0);
    return status.st_mode & S_IFMT;
}

// The backend's files an export takes, in order. A link is left out, be it the file or the
// backend folder: it may lead out of the data folder (one adopted from the predecessor's folder,
// say), and a backup holds only what lies inside it. Anything else that is there is taken, so
// that the archive refuses what is not a regular file instead of leaving it out unseen.
QList<platform::BackupArchive::Member> backendMembers(const QString &backend)
{
    QList<platform::BackupArchive::Member> members;
    if (itemType(backend) == S_IFLNK)
        return members;
    for (const BackupFile &backupFile : backupFileSet) {
        const QString path = backend + u'/' + backupFile.name;
        const std::optional<mode_t> type = itemType(path);
        if (type && *type != S_IFLNK)
            members.append({backupFile.name, path});
    }
    return members;
}

constexpr auto ownerOnlyFile = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
constexpr auto sharedFile = ownerOnlyFile | QFileDevice::ReadGroup | QFileDevice::ReadOther;

// The keys of "preferences.json".
namespace preference {
const QString movieFolders = QStringLiteral("movieFolders");
const QString externalFolder = QStringLiteral("externalFolder");
const QString localAccessEnabled = QStringLiteral("localAccessEnabled");
const QString startServerAtLaunch = QStringLiteral("startServerAtLaunch");
const QString keepAwake = QStringLiteral("keepMacAwake");
const QString webFollowsVeskTheme = QStringLiteral("webFollowsVeskTheme");
const QString activeThemeID = QStringLiteral("activeThemeID");
const QString remoteStreamingQuality = QStringLiteral("remoteStreamingQuality");
const QString streamingStartupBufferSeconds = QStringLiteral("streamingStartupBufferSeconds");
const QString scheduledLibraryRefresh = QStringLiteral("scheduledLibraryRefresh");
const QString importedThemesBase64 = QStringLiteral("importedThemesBase64");
} // namespace preference

// The settings a backup's "preferences.json" holds with the expected JSON types; every other
// key stays empty.
struct RestoredPreferences {
    std::optional<QStringList> movieFolders;
    std::optional<QString> externalFolder;
    std::optional<bool> localAccessEnabled;
    std::optional<bool> startServerAtLaunch;
    std::optional<bool> keepAwake;
    std::optional<bool> webFollowsVeskTheme;
    std::optional<QString> activeThemeID;
    std::optional<QString> remoteStreamingQuality;
    std::optional<int> streamingStartupBufferSeconds;
    std::optional<bool> scheduledLibraryRefresh;
    std::optional<QByteArray> importedThemes;
};

std::optional<bool> boolean(const QJsonObject &object, const QString &key)
{
    const QJsonValue value = object.value(key);
    return value.isBool() ? std::optional(value.toBool()) : std::nullopt;
}

std::optional<QString> string(const QJsonObject &object, const QString &key)
{
    const QJsonValue value = object.value(key);
    return value.isString() ? std::optional(value.toString()) : std::nullopt;
}

std::optional<QStringList> stringArray(const QJsonObject &object, const QString &key)
{
    const QJsonValue value = object.value(key);
    if (!value.isArray())
        return std::nullopt;
    QStringList strings;
    for (const QJsonValue &element : value.toArray()) {
        if (!element.isString())
            return std::nullopt;
        strings.append(element.toString());
    }
    return strings;
}

std::optional<int> integer(const QJsonObject &object, const QString &key)
{
    const QJsonValue value = object.value(key);
    if (!value.isDouble())
        return std::nullopt;
    const double number = value.toDouble();
    if (std::trunc(number) != number || number < std::numeric_limits<int>::min()
        || number > std::numeric_limits<int>::max())
        return std::nullopt;
    return static_cast<int>(number);
}

std::optional<QByteArray> base64(const QJsonObject &object, const QString &key)
{
    const std::optional<QString> text = string(object, key);
    if (!text)
        return std::nullopt;
    QByteArray::FromBase64Result decoded =
        QByteArray::fromBase64Encoding(text->toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return std::nullopt;
    return std::move(*decoded);
}

// A file that cannot be read, is not JSON or is not an object gives no settings at all.
RestoredPreferences readRestoredPreferences(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QJsonObject object = QJsonDocument::fromJson(file.readAll()).object();
    return {
        stringArray(object, preference::movieFolders),
        string(object, preference::externalFolder),
        boolean(object, preference::localAccessEnabled),
        boolean(object, preference::startServerAtLaunch),
        boolean(object, preference::keepAwake),
        boolean(object, preference::webFollowsVeskTheme),
        string(object, preference::activeThemeID),
        string(object, preference::remoteStreamingQuality),
        integer(object, preference::streamingStartupBufferSeconds),
        boolean(object, preference::scheduledLibraryRefresh),
        base64(object, preference::importedThemesBase64),
    };
}

// A fresh folder in the temporary directory, which only its owner may enter: a backup carries
// accounts and secrets.
QString makePrivateTemporaryFolder(const QString &prefix)
{
    const QString path =
        QDir::tempPath() + u'/' + prefix + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    if (!QDir().mkpath(QDir::tempPath()) || !QDir().mkdir(path, ownerOnlyFile | QFileDevice::ExeOwner))
        throw OndrelError(errorDomain, 2, QStringLiteral("Could not create the folder “%1”.").arg(path));
    return path;
}

void writeFileAtomicallyOrThrow(const QString &path, const QByteArray &bytes)
{
    if (const auto error = platform::writeFileAtomically(path, bytes))
        throw OndrelError(errorDomain, 5, QStringLiteral("Could not write “%1”: %2.").arg(path, *error));
}

void writeJson(const QString &path, const QJsonObject &object)
{
    writeFileAtomicallyOrThrow(path, QJsonDocument(object).toJson(QJsonDocument::Indented));
}

void throwIfFailed(const std::optional<OndrelError> &error)
{
    if (error)
        throw *error;
}

// A restored configuration file keeps only the keys the file defines: anything else in it, an
// address to send the DuckDNS token to or a switch meant for tests, would otherwise survive
// every rewrite. The file was unpacked within the archive's size bounds.
void keepDefinedConfigKeys(const QString &path)
{
    QFile file(path);
    if (!file.exists())
        return;
    if (!file.open(QIODevice::ReadOnly))
        throw OndrelError(errorDomain, 4, QStringLiteral("Could not read “%1”: %2.").arg(path, file.errorString()));
    writeFileAtomicallyOrThrow(path, formats::keepDefinedBackendConfigKeys(file.readAll()));
}

} // namespace

void AppState::reportBackupOutcome(const QString &message, bool failed)
{
    diagnosticsMessage.set(message);
    backupOutcome.set(BackupOutcome{message, failed});
}

QString AppState::backupExportPanelTitle() { return QStringLiteral("Export Ondrel Backup"); }
QString AppState::backupProposedFileName() { return QStringLiteral("Ondrel-Backup.ondrel-backup.zip"); }
QString AppState::backupRestorePanelTitle() { return QStringLiteral("Restore Ondrel Backup"); }

void AppState::exportConfigurationBackup(const QString &destinationPath)
{
    if (destinationPath.isEmpty())
        return;
    QString stagingRoot;
    try {
        // The backend's files go into the archive straight from their folder; only the two files
        // made here are staged.
        stagingRoot = makePrivateTemporaryFolder(QStringLiteral("Ondrel-Backup-"));
        QList<platform::BackupArchive::Member> members = backendMembers(backendFolderURL(QStringLiteral("Backend")));

        QJsonObject preferences{
            {preference::movieFolders, QJsonArray::fromStringList(selectedMovieFolders())},
            {preference::externalFolder, externalFolder()},
            {preference::localAccessEnabled, localAccessEnabled()},
            {preference::startServerAtLaunch, startServerAtLaunch()},
            {preference::keepAwake, keepMacAwakeWhileServing()},
            {preference::webFollowsVeskTheme, webFollowsVeskTheme()},
            {preference::activeThemeID, activeVeskThemeID()},
            {preference::remoteStreamingQuality, remoteStreamingQuality()},
            {preference::streamingStartupBufferSeconds, streamingStartupBufferSeconds()},
            {preference::scheduledLibraryRefresh, scheduledLibraryRefreshEnabled()},
        };
        if (const std::optional<QByteArray> themes = m_defaults.data(keys::importedThemes))
            preferences.insert(preference::importedThemesBase64, QString::fromLatin1(themes->toBase64()));
        writeJson(stagingRoot + u'/' + preferencesName, preferences);
        members.append({preferencesName, stagingRoot + u'/' + preferencesName});

        writeJson(stagingRoot + u'/' + manifestName,
                  {{QStringLiteral("format"), 1},
                   {QStringLiteral("created"), double(m_now().toMSecsSinceEpoch()) / 1000.0},
                   {QStringLiteral("app"), QStringLiteral("Ondrel")}});
        members.append({manifestName, stagingRoot + u'/' + manifestName});

        throwIfFailed(platform::BackupArchive::create(backupFolderName, members, destinationPath));

        const QDateTime now = m_now();
        lastBackupDate.set(now);
        m_defaults.set(keys::lastBackupDate, now);
        reportBackupOutcome(QStringLiteral("Configuration backup exported."), false);
    } catch (const OndrelError &error) {
        reportBackupOutcome(QStringLiteral("Backup failed: ") + error.message(), true);
    }
    if (!stagingRoot.isEmpty())
        QDir(stagingRoot).removeRecursively();
}

void AppState::restoreConfigurationBackup(const QString &archivePath)
{
    if (archivePath.isEmpty())
        return;
    QString unpackFolder;
    try {
        unpackFolder = makePrivateTemporaryFolder(QStringLiteral("Ondrel-Restore-"));
        // Everything is checked while the server still runs. What is unpacked is only regular
        // files of the backup's names.
        throwIfFailed(platform::BackupArchive::unpack(archivePath, unpackFolder, backupFolderName, backupArchiveNames()));
        const QString backupFolder = unpackFolder + u'/' + backupFolderName;
        if (!QFileInfo::exists(backupFolder + u'/' + manifestName))
            throw platform::BackupArchive::notABackup();
        keepDefinedConfigKeys(backupFolder + u'/' + configName);

        QProcess *previousServer = runningServerProcess();
        stopServer();

        // Each file is replaced whole or not at all; a file the backup lacks stays as it is.
        const QString backend = backendFolderURL(QStringLiteral("Backend"));
        for (const BackupFile &backupFile : backupFileSet) {
            const QString source = backupFolder + u'/' + backupFile.name;
            if (!QFileInfo::exists(source))
                continue;
            const auto error = platform::replaceFileWithCopy(source, backend + u'/' + backupFile.name,
                                                             backupFile.isPrivate ? ownerOnlyFile : sharedFile);
            if (error)
                throw OndrelError(errorDomain, 4, QStringLiteral("Could not copy “%1”: %2.").arg(backupFile.name, *error));
        }

        const RestoredPreferences restored = readRestoredPreferences(backupFolder + u'/' + preferencesName);
        if (restored.movieFolders) {
            selectedMovieFolders.set(*restored.movieFolders);
            m_defaults.set(keys::movieFolders, *restored.movieFolders);
        }
        if (restored.externalFolder) {
            externalFolder.set(*restored.externalFolder);
            m_defaults.set(keys::externalFolder, *restored.externalFolder);
        }
        if (restored.localAccessEnabled) {
            localAccessEnabled.set(*restored.localAccessEnabled);
            m_defaults.set(keys::localAccessEnabled, *restored.localAccessEnabled);
        }
        if (restored.startServerAtLaunch) {
            startServerAtLaunch.set(*restored.startServerAtLaunch);
            m_defaults.set(keys::startAtLaunch, *restored.startServerAtLaunch);
        }
        if (restored.keepAwake) {
            keepMacAwakeWhileServing.set(*restored.keepAwake);
            m_defaults.set(keys::keepAwake, *restored.keepAwake);
        }
        if (restored.webFollowsVeskTheme) {
            webFollowsVeskTheme.set(*restored.webFollowsVeskTheme);
            m_defaults.set(keys::webFollowsVeskTheme, *restored.webFollowsVeskTheme);
        }
        if (restored.activeThemeID) {
            activeVeskThemeID.set(*restored.activeThemeID);
            OndrelThemeStore::selectTheme(m_defaults, restored.activeThemeID->isEmpty()
                                                          ? std::nullopt
                                                          : restored.activeThemeID);
        }
        if (restored.remoteStreamingQuality) {
            remoteStreamingQuality.set(*restored.remoteStreamingQuality);
            m_defaults.set(keys::remoteStreamingQuality, *restored.remoteStreamingQuality);
        }
        if (restored.streamingStartupBufferSeconds) {
            streamingStartupBufferSeconds.set(*restored.streamingStartupBufferSeconds);
            m_defaults.set(keys::streamingStartupBufferSeconds, *restored.streamingStartupBufferSeconds);
        }
        if (restored.scheduledLibraryRefresh) {
            scheduledLibraryRefreshEnabled.set(*restored.scheduledLibraryRefresh);
            m_defaults.set(keys::scheduledLibraryRefresh, *restored.scheduledLibraryRefresh);
        }
        if (restored.importedThemes) {
            m_defaults.set(keys::importedThemes, *restored.importedThemes);
            importedVeskThemes.set(OndrelThemeStore::importedThemes(m_defaults));
        }
        // The window is drawn again in the restored look.
        if (restored.activeThemeID || restored.importedThemes)
            themeRenderRevision.set(themeRenderRevision() + 1);

        writeBackendConfig();
        writeWebAppearanceConfig();

        refreshViewerAccounts();
        refreshRemoteStatus();
        afterServerEnds(previousServer, [this] { startServer(); });
        reportBackupOutcome(QStringLiteral("Configuration restored. Ondrel is restarting with the restored settings."),
                            false);
    } catch (const OndrelError &error) {
        reportBackupOutcome(QStringLiteral("Restore failed: ") + error.message(), true);
    }
    if (!unpackFolder.isEmpty())
        QDir(unpackFolder).removeRecursively();
}

} // namespace ondrel
