// The data folders, the working copy of the bundled backend, its configuration file,
// and the helpers that run child processes.
#include "AppState.h"

#include "formats/BackendConfig.h"
#include "platform/AtomicFile.h"
#include "platform/LogFile.h"
#include "platform/OndrelError.h"
#include "platform/Paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <filesystem>

namespace ondrel {
namespace {

const QString errorDomain = QStringLiteral("Ondrel");
const QString backendFolderName = QStringLiteral("Backend");
// Holds the trimmed text of the bundle's VERSION.txt as it stood at the last completed install.
// prepareBackend writes it, and bundledBackendNeedsInstall compares against it.
const QString versionMarkerName = QStringLiteral(".ondrel-bundled-version");
const QString serverScriptName = QStringLiteral("server.py");
const QString backendConfigName = QStringLiteral("fassino-config.json");

// Entries a backend update never replaces once they exist: the user's data and the backend's own.
const QStringList preservedEntries = {
    QStringLiteral("fassino-config.json"),   QStringLiteral("cache"),
    QStringLiteral("fassino-auth.json"),     QStringLiteral("fassino-secrets.json"),
    QStringLiteral("FIRST-RUN-PASSWORD.txt"), QStringLiteral("Caddyfile"),
    QStringLiteral("metadata-overrides.json"), QStringLiteral("web-user-state.json"),
    QStringLiteral("session-revocations.json"), QStringLiteral("maintenance.json"),
    QStringLiteral("external-catalog.json"),
};

std::optional<QString> bundledFolder(const QString &name)
{
    const QString resources = platform::Paths::resourcesFolder();
    // Without this check an empty resources path would turn the name into a folder at the file
    // system root.
    if (resources.isEmpty())
        return std::nullopt;
    const QString folder = resources + u'/' + name;
    if (!QFileInfo(folder).isDir())
        return std::nullopt;
    return folder;
}

// Gives nothing only when the file cannot be opened; an empty file gives an empty string.
std::optional<QString> readUtf8(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return QString::fromUtf8(file.readAll());
}

// A bundle without VERSION.txt counts as "unknown". With no marker installed, "unknown" differs
// from the empty string, so the backend is copied once; the marker then reads "unknown" too and
// the next run finds them equal.
QString bundledBackendVersion(const QString &bundle)
{
    return readUtf8(bundle + QStringLiteral("/VERSION.txt")).value_or(QStringLiteral("unknown")).trimmed();
}

QString installedBackendVersion()
{
    return readUtf8(AppState::backendFolderURL(backendFolderName) + u'/' + versionMarkerName)
        .value_or(QString())
        .trimmed();
}

// Uses the same byte encoding for file names as QFile, so both libraries reach the same file.
std::filesystem::path fsPath(const QString &path)
{
    return std::filesystem::path(QFile::encodeName(path).toStdString());
}

// Passes on the system's own error number, while the other throws in this code use fixed numbers
// from 1 to 5.
[[noreturn]] void throwFileError(const QString &action, const QString &path, const std::error_code &error)
{
    throw OndrelError(errorDomain, error.value(),
                      QStringLiteral("Could not %1 “%2”: %3.").arg(action, path, QString::fromStdString(error.message())));
}

void makeBackendFolder()
{
    QString error;
    if (!platform::Paths::makeDataSubfolder(AppState::backendFolderURL(backendFolderName), &error))
        throw OndrelError(errorDomain, 2, error);
}

} // namespace

// Only builds a plain path, not a URL, and creates nothing; makeBackendFolder does that for the
// backend.
QString AppState::backendFolderURL(const QString &name)
{
    return platform::Paths::dataFolder() + u'/' + name;
}

std::optional<QString> AppState::bundledRuntimeURL(const QString &named)
{
    const std::optional<QString> folder = bundledFolder(QStringLiteral("RuntimeResources"));
    if (!folder)
        return std::nullopt;
    const QString path = *folder + u'/' + named;
    if (!QFileInfo::exists(path))
        return std::nullopt;
    return path;
}

std::optional<QString> AppState::bundledRuntimeManifest()
{
    const std::optional<QString> manifest = bundledRuntimeURL(QStringLiteral("runtime-manifest.txt"));
    return manifest ? readUtf8(*manifest) : std::nullopt;
}

// The same test as the early return in prepareBackend, so keep the two in step. They differ when
// there is no bundle: this answers false, prepareBackend throws.
bool AppState::bundledBackendNeedsInstall() const
{
    const std::optional<QString> bundle = bundledFolder(QStringLiteral("BackendResources"));
    if (!bundle)
        return false;
    // Compares for equality, not order, so an older bundle also replaces a newer installed
    // backend.
    if (bundledBackendVersion(*bundle) != installedBackendVersion())
        return true;
    return !QFileInfo::exists(backendFolderURL(backendFolderName) + u'/' + serverScriptName);
}

void AppState::prepareBackend()
{
    makeBackendFolder();
    const QString backend = backendFolderURL(backendFolderName);
    const std::optional<QString> bundle = bundledFolder(QStringLiteral("BackendResources"));
    if (!bundle)
        throw OndrelError(errorDomain, 1, QStringLiteral("Bundled Ondrel backend was not found."));

    const QString version = bundledBackendVersion(*bundle);
    if (version == installedBackendVersion() && QFileInfo::exists(backend + u'/' + serverScriptName))
        return;

    QDir bundleDir(*bundle);
    if (!bundleDir.isReadable())
        throw OndrelError(errorDomain, 3, QStringLiteral("Could not read the bundled backend at “%1”.").arg(*bundle));
    // Hidden and System bring in dot files and links whose target is missing, which a plain
    // listing leaves out.
    const QStringList names =
        bundleDir.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Unsorted);

    for (const QString &name : names) {
        const QString source = *bundle + u'/' + name;
        const QString destination = backend + u'/' + name;
        // exists() follows links and is false for one whose target is gone, so isSymLink() is
        // needed to notice that something still occupies the name.
        const bool exists = QFileInfo(destination).exists() || QFileInfo(destination).isSymLink();
        // A preserved entry that is not there yet is still copied from the bundle. One that exists
        // is skipped whole: a present "cache" folder gets no new files from the bundle.
        if (exists && preservedEntries.contains(name))
            continue;
        std::error_code error;
        if (exists) {
            // Clears the old entry first, so files dropped from a bundled folder do not linger and
            // the copy finds its destination free. A link is removed itself, not what it points
            // to. Entries the bundle does not name are never touched.
            std::filesystem::remove_all(fsPath(destination), error);
            if (error)
                throwFileError(QStringLiteral("remove"), destination, error);
        }
        std::filesystem::copy(fsPath(source), fsPath(destination),
                              std::filesystem::copy_options::recursive | std::filesystem::copy_options::copy_symlinks,
                              error);
        if (error)
            throwFileError(QStringLiteral("copy"), source, error);
    }

    // Written last: a run that failed half-way repeats the comparison and copies again.
    if (const auto error = platform::writeFileAtomically(backend + u'/' + versionMarkerName, version.toUtf8()))
        throw OndrelError(errorDomain, 4, *error);
}

// Can run before the first install: the configuration file then exists already, and prepareBackend
// keeps it as a preserved entry.
void AppState::writeBackendConfig()
{
    makeBackendFolder();
    const QString path = backendFolderURL(backendFolderName) + u'/' + backendConfigName;

    QByteArray existing;
    QFile current(path);
    if (current.open(QIODevice::ReadOnly))
        existing = current.readAll();

    // Taken from the current state, so a caller must set new values first, as
    // restoreConfigurationBackup does.
    formats::BackendSettings settings;
    settings.videoFolders = selectedMovieFolders();
    settings.localAccessEnabled = localAccessEnabled();
    settings.streamingQuality = remoteStreamingQuality();
    settings.transcodeStartupBufferSeconds = streamingStartupBufferSeconds();
    settings.externalFolder = externalFolder();
    settings.duckDNSDomain = duckDNSDomain();

    if (const auto error = platform::writeFileAtomically(path, formats::mergeBackendConfig(existing, settings)))
        throw OndrelError(errorDomain, 5, *error);
}

AppState::ToolResult AppState::runTool(const QString &executablePath, const QStringList &arguments,
                                      const QProcessEnvironment &environment)
{
    return platform::runTool(executablePath, arguments, environment);
}

// The caller owns the returned file, which closes when the pointer is destroyed.
std::unique_ptr<QFile> AppState::prepareLogHandle(const QString &path) const
{
    return platform::openLogForAppending(path);
}

} // namespace ondrel
