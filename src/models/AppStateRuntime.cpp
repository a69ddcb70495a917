// The private Python, Caddy and FFmpeg in the Runtime folder: installing them from the
// resources (or a download), validating them, and publishing their state.
#include "AppState.h"

#include "RuntimeDigests.h"
#include "SettingsKeys.h"
#include "platform/AtomicFile.h"
#include "platform/Background.h"
#include "platform/CaddyEnvironment.h"
#include "platform/ChildProcess.h"
#include "platform/OndrelError.h"
#include "platform/Paths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QSysInfo>
#include <QThreadPool>

#include <algorithm>
#include <filesystem>

namespace ondrel {
namespace {

// Puts Python, Caddy and FFmpeg into one Runtime folder and publishes whether they are usable.
// installRequiredComponents reads the settings on the main thread, runs bootstrapRuntime on a
// worker and posts the outcome back. There, RuntimeInstaller skips a component whose executable is
// already in place, so a repeated run continues after an earlier failure; its steps report failure
// by throwing OndrelError, which becomes the result's message. The installed manifest decides
// whether older components are dropped first. refreshComponentStatus derives the published state
// from what is on disk.
const QString pythonFolderName = QStringLiteral("python");
const QString pythonExecutable = QStringLiteral("python/bin/python3");
const QString caddyName = QStringLiteral("caddy");
const QString ffmpegName = QStringLiteral("ffmpeg");
const QString manifestName = QStringLiteral("runtime-manifest.txt");
const QString pythonArchiveName = QStringLiteral("python-runtime.tar.gz");
const QString caddyArchiveName = QStringLiteral("caddy-runtime.tar.gz");
const QString ffmpegResourceName = QStringLiteral("ffmpeg-runtime");
const QString caddyUnpackName = QStringLiteral("caddy-unpack");

// Full paths, so that PATH does not decide which tool is run.
const QString curlTool = QStringLiteral("/usr/bin/curl");
const QString digestTool = QStringLiteral("/usr/bin/shasum");
const QString tarTool = QStringLiteral("/usr/bin/tar");

// Release builds of the same projects for this architecture; empty for one they do not build.
constexpr QLatin1StringView pythonRelease{"20260924"};
// Both versions serve only to form the fallback download paths. An archive downloaded from there
// must match the expected digest, so a new version needs a new digest too.
constexpr QLatin1StringView pythonVersion{"3.11.16"};
constexpr QLatin1StringView caddyVersion{"2.11.4"};

// For x86_64 the path ends in
// "cpython-3.11.16%2B20260924-x86_64-unknown-linux-gnu-install_only_stripped.tar.gz". An empty
// path for another architecture makes download() report that no address is set.
QString pythonDownloadPathFor(const QString &cpu)
{
    QString triple;
    if (cpu == u"x86_64")
        triple = QStringLiteral("x86_64-unknown-linux-gnu");
    else if (cpu == u"arm64")
        triple = QStringLiteral("aarch64-unknown-linux-gnu");
    else
        return {};
    // "%2B" is the URL form of "+"; it is appended as text, not as a placeholder of arg().
    return QStringLiteral("/astral-sh/python-build-standalone/releases/download/") + pythonRelease + QStringLiteral("/cpython-")
        + pythonVersion + QStringLiteral("%2B") + pythonRelease + u'-' + triple
        + QStringLiteral("-install_only_stripped.tar.gz");
}

QString caddyDownloadPathFor(const QString &cpu)
{
    QString platform;
    if (cpu == u"x86_64")
        platform = QStringLiteral("linux_amd64");
    else if (cpu == u"arm64")
        platform = QStringLiteral("linux_arm64");
    else
        return {};
    // Both uses of %1 take the version: for arm64 the path ends in
    // "v2.11.4/caddy_2.11.4_linux_arm64.tar.gz".
    return QStringLiteral("/caddyserver/caddy/releases/download/v%1/caddy_%1_%2.tar.gz").arg(caddyVersion, platform);
}

bool isSHA256(const QString &text)
{
    // Upper-case digits are refused, because digestMatches compares with lower-cased tool output.
    // A configured digest is lower-cased before it gets here.
    static const QRegularExpression pattern(QStringLiteral("^[0-9a-f]{64}$"));
    return pattern.match(text).hasMatch();
}

// A bare host name with an optional port: the setting must not be able to change the path or
// the scheme of the address it is put into.
bool isDownloadHost(const QString &host)
{
    // "cache-1:8443" matches; "cache-1/x", "a@b" and "-cache" do not, since a slash, an at sign or
    // a leading hyphen has no place in the pattern.
    static const QRegularExpression pattern(
        QStringLiteral("^[A-Za-z0-9]([A-Za-z0-9-]*[A-Za-z0-9])?(\\.[A-Za-z0-9]([A-Za-z0-9-]*[A-Za-z0-9])?)*(:[0-9]{1,5})?$"));
    return pattern.match(host).hasMatch();
}

std::filesystem::path fsPath(const QString &path)
{
    // encodeName gives the bytes Qt itself uses for a file name, so the standard library and the
    // Qt calls reach the same file.
    return std::filesystem::path(QFile::encodeName(path).toStdString());
}

// Ends the current installation step: the exception leaves RuntimeInstaller and is caught in
// bootstrapRuntime, which returns the message as the result.
[[noreturn]] void fail(const QString &message)
{
    throw OndrelError(QStringLiteral("Ondrel"), 1, message);
}

[[noreturn]] void failFileOperation(const QString &action, const QString &path, const std::error_code &error)
{
    // One arg() call fills all three places in a single pass, so a "%3" inside a path is not taken
    // for a placeholder.
    fail(QStringLiteral("Could not prepare Ondrel components: could not %1 “%2”: %3.")
             .arg(action, path, QString::fromStdString(error.message())));
}

// For clearing leftovers, where a failed removal must not replace the error about to be reported.
// Works on a single file and on a whole folder tree.
void removeQuietly(const QString &path)
{
    std::error_code ignored;
    std::filesystem::remove_all(fsPath(path), ignored);
}

// A path that does not exist counts as removed, so this throws only when something could not be
// deleted or examined.
void removeOrFail(const QString &path)
{
    std::error_code error;
    std::filesystem::remove_all(fsPath(path), error);
    if (error)
        failFileOperation(QStringLiteral("remove"), path, error);
}

void makeFolder(const QString &path)
{
    // Missing parent folders are made too, and a folder that already exists is no error.
    std::error_code error;
    std::filesystem::create_directories(fsPath(path), error);
    if (error)
        failFileOperation(QStringLiteral("create the folder"), path, error);
}

void copyFile(const QString &source, const QString &destination)
{
    std::error_code error;
    std::filesystem::copy_file(fsPath(source), fsPath(destination),
                               std::filesystem::copy_options::overwrite_existing, error);
    if (error)
        failFileOperation(QStringLiteral("copy"), source, error);
}

void makeExecutable(const QString &path)
{
    std::error_code error;
    // Sets exactly rwxr-xr-x in place of whatever permissions the copy brought along, so the
    // result does not depend on the source file's mode.
    std::filesystem::permissions(fsPath(path), static_cast<std::filesystem::perms>(0755),
                                 std::filesystem::perm_options::replace, error);
    if (error)
        failFileOperation(QStringLiteral("set the permissions of"), path, error);
}

void writeTextAtomically(const QString &path, const QString &text)
{
    if (const auto error = platform::writeFileAtomically(path, text.toUtf8()))
        fail(QStringLiteral("Could not prepare Ondrel components: could not write “%1”: %2.").arg(path, *error));
}

std::optional<QString> readStrictUtf8(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    // Stateless decoding makes a character cut off at the end of the file an error, where the
    // default would wait for more bytes.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(file.readAll());
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

bool caddyVersionIsValid(const AppState::ToolResult &result)
{
    if (result.status != 0)
        return false;
    // "v2.11.4" is found anywhere in the output, while a bare number must start a line: "2.6.2"
    // passes and "12.6" does not.
    const QString output = result.output.toLower();
    if (output.contains(u"v2"))
        return true;
    // Debian's build prints the bare version ("2.6.2").
    const QStringList lines = output.split(u'\n');
    return std::any_of(lines.begin(), lines.end(),
                       [](const QString &line) { return line.trimmed().startsWith(u"2."); });
}

// The steps of one installation. A failure throws OndrelError with the message the user sees.
class RuntimeInstaller {
public:
    using Runner = AppState::ToolResult (*)(const QString &, const QStringList &, const QProcessEnvironment &);

    RuntimeInstaller(const QString &runtimePath, const AppState::RuntimeIntegrity &integrity, Runner runner)
        : m_root(runtimePath)
        , m_integrity(integrity)
        , m_run(runner)
    {
    }

    void installPython()
    {
        // Only the presence of the executable is tested, not its version. Replacing an outdated
        // one relies on bootstrapRuntime having removed it first.
        if (platform::isExecutableFile(path(pythonExecutable)))
            return;
        const QString archive = path(pythonArchiveName);
        removeQuietly(archive);
        if (const std::optional<QString> bundled = AppState::bundledRuntimeURL(pythonArchiveName)) {
            copyFile(*bundled, archive);
        } else if (const std::optional<QString> error =
                       download(archive, m_integrity.pythonDownloadPath)) {
            fail(QStringLiteral("The bundled Python runtime is missing and the fallback download failed. ") + *error);
        }
        // Applies to the bundled and the downloaded archive alike, and comes before the old folder
        // is removed and anything is unpacked.
        if (!digestMatches(archive, m_integrity.pythonArchiveSHA256)) {
            removeQuietly(archive);
            fail(QStringLiteral("The Python runtime failed its SHA-256 integrity check."));
        }
        // Clears a partly unpacked folder, so that files of an earlier attempt do not mix with the
        // new ones.
        removeQuietly(path(pythonFolderName));
        // Unpacked directly into the Runtime folder, so the archive itself must contain the
        // top-level "python" folder for the check below to succeed.
        const AppState::ToolResult unpacked = run(tarTool, {QStringLiteral("-xzf"), archive, QStringLiteral("-C"), m_root});
        // Done before the outcome is examined, so the archive is left behind neither on success
        // nor on failure.
        removeQuietly(archive);
        if (unpacked.status != 0 || !platform::isExecutableFile(path(pythonExecutable)))
            fail(QStringLiteral("Could not unpack the private Python runtime. ") + unpacked.error);
    }

    void installCaddy()
    {
        const QString caddy = path(caddyName);
        if (platform::isExecutableFile(caddy))
            return;
        // Caddy is unpacked in a scratch folder, and only its binary is taken over. Other files in
        // the archive never reach the Runtime folder itself.
        const QString unpack = path(caddyUnpackName);
        const QString archive = path(caddyArchiveName);
        removeQuietly(unpack);
        removeQuietly(archive);
        // tar does not create the folder given with -C, so it has to exist beforehand.
        makeFolder(unpack);

        if (const std::optional<QString> bundled = AppState::bundledRuntimeURL(caddyArchiveName)) {
            copyFile(*bundled, archive);
        } else {
            if (const std::optional<QString> error = download(archive, m_integrity.caddyDownloadPath))
                fail(QStringLiteral("The bundled Caddy archive is missing and the fallback download failed. ") + *error);
            if (!digestMatches(archive, m_integrity.caddyArchiveSHA256)) {
                removeQuietly(archive);
                fail(QStringLiteral("The downloaded Caddy archive failed its SHA-256 integrity check."));
            }
        }

        const AppState::ToolResult unpacked = run(tarTool, {QStringLiteral("-xzf"), archive, QStringLiteral("-C"), unpack});
        removeQuietly(archive);
        if (unpacked.status != 0) {
            removeQuietly(unpack);
            fail(QStringLiteral("Could not unpack the bundled HTTPS gateway. ") + unpacked.error);
        }
        const QString unpackedCaddy = unpack + u'/' + caddyName;
        // tar can succeed on an archive without the expected file, so its exit status alone is not
        // enough.
        if (!QFileInfo::exists(unpackedCaddy)) {
            removeQuietly(unpack);
            fail(QStringLiteral("The bundled HTTPS gateway archive did not contain the Caddy binary."));
        }
        // Whatever holds the name, be it a folder or a file that is not executable, must be gone
        // before the copy; failing here gives a clearer message than the copy would.
        removeOrFail(caddy);
        copyFile(unpackedCaddy, caddy);
        makeExecutable(caddy);
        removeQuietly(unpack);

        // The Runtime folder lies in the data folder, beside "Backend".
        const QString dataFolder = QFileInfo(QDir::cleanPath(m_root)).path();
        // Running the binary shows that it starts on this computer and is a version 2. It is
        // deleted when it does not, because the test at the top would otherwise accept it as
        // installed on the next run.
        if (!caddyVersionIsValid(run(caddy, {QStringLiteral("version")}, platform::prepareCaddyEnvironment(dataFolder)))) {
            removeQuietly(caddy);
            fail(QStringLiteral("The bundled Caddy component could not be validated by running 'caddy version'."));
        }
    }

    void installFFmpeg()
    {
        const QString ffmpeg = path(ffmpegName);
        if (platform::isExecutableFile(ffmpeg))
            return;
        // FFmpeg has neither an archive nor a download: the resource is the executable itself, and
        // without it the installation ends here.
        const std::optional<QString> bundled = AppState::bundledRuntimeURL(ffmpegResourceName);
        if (!bundled)
            fail(QStringLiteral("The bundled FFmpeg transcoder is missing from this build."));
        removeQuietly(ffmpeg);
        copyFile(*bundled, ffmpeg);
        makeExecutable(ffmpeg);

        // Listing the encoders proves both that the binary runs here and that libx264 is built in.
        // As with Caddy, a binary that fails is deleted so that a later run does not skip this
        // step.
        const AppState::ToolResult encoders = run(ffmpeg, {QStringLiteral("-hide_banner"), QStringLiteral("-encoders")});
        if (encoders.status != 0 || !encoders.output.contains(u"libx264")) {
            removeQuietly(ffmpeg);
            fail(QStringLiteral("The bundled FFmpeg component could not use the H.264 encoder."));
        }
    }

    // Public because bootstrapRuntime uses it too, for the files it drops and for the manifest.
    QString path(const QString &name) const { return m_root + u'/' + name; }

private:
    // The installer's child processes all go through here: curl, shasum, tar and the trial runs of
    // Caddy and FFmpeg. They inherit this process's environment unless the caller passes another,
    // as the Caddy check does.
    AppState::ToolResult run(const QString &tool, const QStringList &arguments,
                             const QProcessEnvironment &environment = QProcessEnvironment(QProcessEnvironment::InheritFromParent))
    {
        return m_run(tool, arguments, environment);
    }

    // Nothing when the archive arrived; else why not.
    std::optional<QString> download(const QString &destination, const QString &addressPath)
    {
        // Either no host is configured or this architecture has no build; neither starts curl.
        if (m_integrity.downloadHost.isEmpty() || addressPath.isEmpty())
            return QStringLiteral("No download address is set.");
        if (!isDownloadHost(m_integrity.downloadHost))
            return QStringLiteral("The download host “%1” is not a host name.").arg(m_integrity.downloadHost);
        const QString address = QStringLiteral("https://") + m_integrity.downloadHost + addressPath;
        // With -f an HTTP error status fails the command instead of saving the error page as the
        // archive, -L follows redirects, and -sS hides the progress but keeps the error text
        // returned below. The 15 seconds limit the connecting phase, not the transfer.
        const AppState::ToolResult result =
            run(curlTool, {QStringLiteral("-fsSL"), QStringLiteral("--retry"), QStringLiteral("3"),
                           QStringLiteral("--connect-timeout"), QStringLiteral("15"), QStringLiteral("-o"),
                           destination, address});
        if (result.status != 0)
            return result.error;
        return std::nullopt;
    }

    bool digestMatches(const QString &archive, const QString &expected)
    {
        // An empty constant would match any output.
        if (!isSHA256(expected))
            return false;
        const AppState::ToolResult result = run(digestTool, {QStringLiteral("-a"), QStringLiteral("256"), archive});
        // shasum prints the digest first and the file name after it, so the comparison looks at
        // the start of the output.
        return result.status == 0 && result.output.toLower().startsWith(expected);
    }

    QString m_root;
    AppState::RuntimeIntegrity m_integrity;
    Runner m_run;
};

} // namespace

AppState::RuntimeIntegrity AppState::RuntimeIntegrity::configured()
{
    const platform::SettingsStore settings;
    // A setting that is missing or is not a digest gives way silently to the fallback. Surrounding
    // spaces and upper-case digits are tolerated, since the value is trimmed and lower-cased
    // before the test.
    const auto digestSetting = [&](QLatin1StringView key, const QString &fallback) {
        const QString value = settings.string(key).value_or(QString()).trimmed().toLower();
        return isSHA256(value) ? value : fallback;
    };
    const QString builtPython = QString::fromLatin1(runtime_digests::pythonArchive);
    const QString builtCaddy = QString::fromLatin1(runtime_digests::caddyArchive);
    // Qt names the two supported architectures "x86_64" and "arm64", which are the spellings the
    // path functions compare with.
    const QString cpu = QSysInfo::currentCpuArchitecture();

    RuntimeIntegrity integrity;
    // The bundled archive is always held to the build's digest; only a downloaded one, which
    // the build never saw, may be held to a configured digest.
    integrity.pythonArchiveSHA256 = bundledRuntimeURL(pythonArchiveName)
                                        ? builtPython
                                        : digestSetting(keys::pythonDownloadSHA256, builtPython);
    integrity.caddyArchiveSHA256 = digestSetting(keys::caddyDownloadSHA256, builtCaddy);
    // There is no default host: while the setting is empty, download() refuses and only bundled
    // components can be installed.
    integrity.downloadHost = settings.string(keys::runtimeDownloadHost).value_or(QString()).trimmed();
    integrity.pythonDownloadPath = pythonDownloadPathFor(cpu);
    integrity.caddyDownloadPath = caddyDownloadPathFor(cpu);
    return integrity;
}

QString AppState::runtimeFolder()
{
    return backendFolderURL(QStringLiteral("Runtime"));
}

QString AppState::pythonPath()
{
    return runtimeFolder() + u'/' + pythonExecutable;
}

QString AppState::ffmpegPath()
{
    return runtimeFolder() + u'/' + ffmpegName;
}

bool AppState::bundledRuntimeAvailable()
{
    // The manifest counts as well: with the three components but no manifest, the bundle is
    // reported as unavailable.
    for (const QString &name : {pythonArchiveName, caddyArchiveName, ffmpegResourceName, manifestName}) {
        if (!bundledRuntimeURL(name))
            return false;
    }
    return true;
}

bool AppState::runtimeVersionIsCurrent(const QString &runtimePath)
{
    const std::optional<QString> bundled = bundledRuntimeManifest();
    // Without a bundled manifest there is nothing to compare with, so whatever is installed counts
    // as current. Otherwise the texts must be identical, and an installed manifest that is missing
    // or not UTF-8 makes the runtime outdated.
    if (!bundled)
        return true;
    const std::optional<QString> installed = readStrictUtf8(runtimePath + u'/' + manifestName);
    return installed && *installed == *bundled;
}

// Blocks while the tools run, so it belongs on a worker thread. It works only with its arguments
// and the file system, and touches no published property.
AppState::BootstrapResult AppState::bootstrapRuntime(const QString &runtimePath, const RuntimeIntegrity &integrity)
{
    RuntimeInstaller installer(runtimePath, integrity, &AppState::runTool);
    try {
        makeFolder(runtimePath);

        const std::optional<QString> manifest = bundledRuntimeManifest();
        // Any difference drops all three components, because the steps below skip an executable
        // that exists and would keep the old version. When the manifests agree, only what is
        // missing gets installed.
        if (manifest && !runtimeVersionIsCurrent(runtimePath)) {
            for (const QString &name : {pythonFolderName, caddyName, ffmpegName, manifestName})
                removeQuietly(installer.path(name));
        }

        installer.installPython();
        installer.installCaddy();
        installer.installFFmpeg();

        // Last: an interrupted installation is not taken for a current one.
        if (manifest)
            writeTextAtomically(installer.path(manifestName), *manifest);
    } catch (const OndrelError &error) {
        return {false, error.message()};
    }
    return {true, QStringLiteral("Ondrel's bundled Python runtime, HTTPS gateway and hardware transcoder are prepared. "
                                 "No package manager, Python, Caddy or FFmpeg installation is required on this computer.")};
}

void AppState::refreshComponentStatus()
{
    const QString runtime = runtimeFolder();
    const bool python = platform::isExecutableFile(pythonPath());
    const bool caddy = platform::isExecutableFile(runtime + u'/' + caddyName);
    const bool ffmpeg = platform::isExecutableFile(ffmpegPath());
    const bool current = runtimeVersionIsCurrent(runtime);

    // Three executables with an outdated manifest are not ready and show as incomplete. With no
    // executable at all, the text depends on whether the bundle could supply them.
    const bool ready = python && caddy && ffmpeg && current;
    componentsReady.set(ready);
    if (ready) {
        componentsStatusText.set(QStringLiteral("Bundled components prepared"));
        caddyInstalled.set(true);
        caddyPath.set(runtime + u'/' + caddyName);
    } else if (python || caddy || ffmpeg) {
        componentsStatusText.set(QStringLiteral("Component preparation incomplete"));
    } else if (bundledRuntimeAvailable()) {
        componentsStatusText.set(QStringLiteral("Bundled components ready to prepare"));
    } else {
        componentsStatusText.set(QStringLiteral("Bundled components unavailable"));
    }
}

void AppState::installRequiredComponents(bool startServerWhenReady)
{
    // The flag is set here and cleared in the posted completion, both on the main thread, so a
    // second request during an installation does nothing.
    if (isInstallingComponents())
        return;
    isInstallingComponents.set(true);
    componentsStatusText.set(QStringLiteral("Preparing bundled Ondrel runtime…"));
    remoteActionMessage.set(std::nullopt);
    remoteActionIsError.set(false);

    const QString runtimePath = runtimeFolder();
    // Read here: the settings belong to the main thread.
    const RuntimeIntegrity integrity = RuntimeIntegrity::configured();
    QPointer<AppState> self(this);
    // The worker gets copies of the path and the settings, and merely passes the guarded pointer
    // on.
    platform::utilityPool()->start([self, runtimePath, integrity, startServerWhenReady] {
        const BootstrapResult result = bootstrapRuntime(runtimePath, integrity);
        // Posted to the application object, which outlives this state object; the pointer
        // is only looked at on the main thread.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, result, startServerWhenReady] {
                // The state object may have been destroyed during the installation; the outcome is
                // then dropped.
                if (!self)
                    return;
                self->isInstallingComponents.set(false);
                // Needed after a failure too, since some components may have been installed or
                // removed before it.
                self->refreshComponentStatus();
                self->remoteActionMessage.set(result.message);
                self->remoteActionIsError.set(!result.ok);
                if (!result.ok) {
                    // A failure appears in two places: as the remote action's message and as the
                    // backend error.
                    self->backendError.set(result.message);
                    return;
                }
                // The status command runs through the private Python, so it is asked for only
                // after a successful installation.
                self->refreshRemoteStatus();
                if (startServerWhenReady)
                    self->startServer();
            },
            Qt::QueuedConnection);
    });
}

} // namespace ondrel
