#include "models/AppState.h"
#include "models/SettingsKeys.h"
#include "platform/Background.h"
#include "platform/Paths.h"
#include "platform/SettingsStore.h"
#include "support/AppStateTestAccess.h"
#include "support/TestEnvironment.h"
#include "support/TestHelpers.h"

#include <QCryptographicHash>
#include <QDirIterator>
#include <QProcess>
#include <QRegularExpression>
#include <QSysInfo>
#include <QThreadPool>

#include <filesystem>

using ondrel::test::readFile;

using ondrel::AppState;
using ondrel::AppStateTestAccess;
using ondrel::platform::Paths;
namespace keys = ondrel::keys;

namespace {

const QString successMessage =
    QStringLiteral("Ondrel's bundled Python runtime, HTTPS gateway and hardware transcoder are prepared. "
                   "No package manager, Python, Caddy or FFmpeg installation is required on this computer.");
const QString pythonDigestFailure = QStringLiteral("The Python runtime failed its SHA-256 integrity check.");
const QString noCaddyInArchive = QStringLiteral("The bundled HTTPS gateway archive did not contain the Caddy binary.");
const QString caddyInvalid =
    QStringLiteral("The bundled Caddy component could not be validated by running 'caddy version'.");
const QString ffmpegNoEncoder = QStringLiteral("The bundled FFmpeg component could not use the H.264 encoder.");
const QString ffmpegMissing = QStringLiteral("The bundled FFmpeg transcoder is missing from this build.");

const QByteArray debianCaddy = "echo 2.6.2";
const QByteArray encodersWithX264 = "cat <<'EOF'\n"
                                    "Encoders:\n"
                                    " V..... = Video\n"
                                    " ------\n"
                                    " V....D libx264              libx264 H.264 / AVC / MPEG-4 AVC (codec h264)\n"
                                    " A....D aac                  AAC (Advanced Audio Coding)\n"
                                    "EOF";
const QByteArray encodersWithoutX264 = "cat <<'EOF'\n"
                                       "Encoders:\n"
                                       " V....D mpeg4                MPEG-4 part 2\n"
                                       " A....D aac                  AAC (Advanced Audio Coding)\n"
                                       "EOF";
const QByteArray fakeManifest = "python 1 sha256:aa\ncaddy 1 sha256:bb\nffmpeg 1 sha256:cc\n";

// Names below the Runtime folder that only exist while an installation runs.
const QStringList workingFiles = {QStringLiteral("python-runtime.tar.gz"), QStringLiteral("caddy-runtime.tar.gz"),
                                  QStringLiteral("caddy-unpack")};

bool writeFile(const QString &path, const QByteArray &content)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
}

bool writeExecutable(const QString &path, const QByteArray &content)
{
    return writeFile(path, content)
        && QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup
                                           | QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther);
}

QString sha256(const QString &path)
{
    return QString::fromLatin1(QCryptographicHash::hash(readFile(path), QCryptographicHash::Sha256).toHex());
}

unsigned modeBits(const QString &path)
{
    const auto perms = std::filesystem::status(QFile::encodeName(path).toStdString()).permissions();
    return static_cast<unsigned>(perms) & 07777U;
}

// Every file and folder below the folder, hidden ones too.
QStringList entriesBelow(const QString &folder)
{
    QStringList entries;
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        entries << it.next();
    return entries;
}

// Environment variables changed for one scope and put back at its end; an empty value unsets.
class ScopedEnvironment {
public:
    ScopedEnvironment() = default;
    ScopedEnvironment(const ScopedEnvironment &) = delete;
    ScopedEnvironment &operator=(const ScopedEnvironment &) = delete;

    void set(const char *name, const QString &value)
    {
        if (!m_saved.contains(name))
            m_saved.insert(name, qEnvironmentVariableIsSet(name) ? std::optional(qgetenv(name)) : std::nullopt);
        if (value.isEmpty())
            qunsetenv(name);
        else
            qputenv(name, QFile::encodeName(value));
    }

    ~ScopedEnvironment()
    {
        for (auto it = m_saved.cbegin(); it != m_saved.cend(); ++it) {
            if (it.value())
                qputenv(it.key().constData(), *it.value());
            else
                qunsetenv(it.key().constData());
        }
    }

private:
    QMap<QByteArray, std::optional<QByteArray>> m_saved;
};

} // namespace

// Each test gets its own resources folder with small stand-in components, and its own data folder.
class TestRuntimeInstall : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_root;
    QString m_resources;
    QString m_runtime;
    QString m_toolLog;
    AppState::RuntimeIntegrity m_integrity;

    QString scratch(const QString &name) const { return m_root->filePath(name); }
    QString resource(const QString &name) const { return m_resources + u'/' + name; }
    QString installed(const QString &name) const { return m_runtime + u'/' + name; }

    // A shell script that notes its run in the tool log before doing its work.
    QByteArray script(const QByteArray &name, const QByteArray &body) const
    {
        return "#!/bin/sh\necho " + name + " >> '" + QFile::encodeName(m_toolLog) + "'\n" + body + "\n";
    }

    QStringList toolRuns() const
    {
        return QString::fromUtf8(readFile(m_toolLog)).split(u'\n', Qt::SkipEmptyParts);
    }

    // Packs ENTRY of the staging folder into the resources; returns the archive's digest.
    QString pack(const QString &archiveName, const QString &staging, const QString &entry)
    {
        QDir().mkpath(m_resources);
        QProcess tar;
        tar.start(QStringLiteral("/usr/bin/tar"),
                  {QStringLiteral("-czf"), resource(archiveName), QStringLiteral("-C"), staging, entry});
        if (!tar.waitForFinished(-1) || tar.exitStatus() != QProcess::NormalExit || tar.exitCode() != 0)
            qFatal("tar failed: %s", tar.readAllStandardError().constData());
        return sha256(resource(archiveName));
    }

    void makePythonArchive()
    {
        const QString staging = scratch(QStringLiteral("python-staging"));
        QVERIFY(writeExecutable(staging + QStringLiteral("/python/bin/python3"), "#!/bin/sh\necho fake python\n"));
        m_integrity.pythonArchiveSHA256 = pack(QStringLiteral("python-runtime.tar.gz"), staging, QStringLiteral("python"));
    }

    void makeCaddyArchive(const QByteArray &body, bool withCaddy = true)
    {
        const QString staging = scratch(QStringLiteral("caddy-staging"));
        QDir(staging).removeRecursively();
        const QString entry = withCaddy ? QStringLiteral("caddy") : QStringLiteral("README.md");
        QVERIFY(writeExecutable(staging + u'/' + entry, script("caddy", body)));
        m_integrity.caddyArchiveSHA256 = pack(QStringLiteral("caddy-runtime.tar.gz"), staging, entry);
    }

    void makeResources(const QByteArray &caddyBody = debianCaddy, const QByteArray &ffmpegBody = encodersWithX264)
    {
        makePythonArchive();
        makeCaddyArchive(caddyBody);
        QVERIFY(writeExecutable(resource(QStringLiteral("ffmpeg-runtime")), script("ffmpeg", ffmpegBody)));
        QVERIFY(writeFile(resource(QStringLiteral("runtime-manifest.txt")), fakeManifest));
    }

    // A Python that needs no archive: installed, with the manifest of the resources.
    void preinstallPythonAsCurrent()
    {
        QVERIFY(writeExecutable(installed(QStringLiteral("python/bin/python3")), "#!/bin/sh\n"));
        QVERIFY(writeFile(installed(QStringLiteral("runtime-manifest.txt")), fakeManifest));
    }

private slots:
    void init()
    {
        m_root = std::make_unique<QTemporaryDir>();
        QVERIFY(m_root->isValid());
        Paths::setResourcesFolderOverride(m_root->filePath(QStringLiteral("resources")));
        Paths::setDataFolderOverride(m_root->filePath(QStringLiteral("data/Ondrel")));
        m_resources = m_root->filePath(QStringLiteral("resources/RuntimeResources"));
        m_runtime = AppState::backendFolderURL(QStringLiteral("Runtime"));
        m_toolLog = m_root->filePath(QStringLiteral("tool-runs.log"));
        m_integrity = {};
    }

    void cleanup()
    {
        ondrel::platform::SettingsStore settings;
        for (const auto key : {keys::runtimeDownloadHost, keys::pythonDownloadSHA256, keys::caddyDownloadSHA256})
            settings.remove(key);
        settings.sync();
        Paths::setResourcesFolderOverride({});
        Paths::setDataFolderOverride({});
    }

    void pathsLieInTheRuntimeFolder()
    {
        QCOMPARE(AppStateTestAccess::runtimeFolder(), Paths::dataFolder() + QStringLiteral("/Runtime"));
        QCOMPARE(AppStateTestAccess::pythonPath(), m_runtime + QStringLiteral("/python/bin/python3"));
        QCOMPARE(AppStateTestAccess::ffmpegPath(), m_runtime + QStringLiteral("/ffmpeg"));
    }

    void installation_data()
    {
        QTest::addColumn<QString>("pythonDigest"); // "built": the archive's own
        QTest::addColumn<QByteArray>("caddyBody");
        QTest::addColumn<bool>("caddyInArchive");
        QTest::addColumn<QByteArray>("ffmpegBody"); // empty: no resource
        QTest::addColumn<QString>("message");
        QTest::addColumn<QStringList>("present");
        QTest::addColumn<QStringList>("absent");
        QTest::addColumn<QStringList>("ran");

        const QString built = QStringLiteral("built");
        const QString python = QStringLiteral("python/bin/python3");
        const QString caddy = QStringLiteral("caddy");
        const QString ffmpeg = QStringLiteral("ffmpeg");
        const QString manifest = QStringLiteral("runtime-manifest.txt");
        const QStringList everything = {python, caddy, ffmpeg, manifest};

        QTest::newRow("complete set, caddy prints 2.6.2")
            << built << debianCaddy << true << encodersWithX264 << successMessage << everything << QStringList()
            << QStringList{caddy, ffmpeg};
        QTest::newRow("complete set, caddy prints a v2 tag")
            << built << QByteArray("echo 'v2.11.4 h1:AbC='") << true << encodersWithX264 << successMessage
            << everything << QStringList() << QStringList{caddy, ffmpeg};
        QTest::newRow("python digest differs")
            << QString(64, u'0') << debianCaddy << true << encodersWithX264 << pythonDigestFailure << QStringList()
            << QStringList{QStringLiteral("python"), caddy, ffmpeg, manifest} << QStringList();
        QTest::newRow("python digest empty")
            << QString() << debianCaddy << true << encodersWithX264 << pythonDigestFailure << QStringList()
            << QStringList{QStringLiteral("python"), caddy, ffmpeg, manifest} << QStringList();
        QTest::newRow("caddy archive without caddy")
            << built << debianCaddy << false << encodersWithX264 << noCaddyInArchive << QStringList{python}
            << QStringList{caddy, ffmpeg, manifest} << QStringList();
        QTest::newRow("caddy 1.0") << built << QByteArray("echo 1.0") << true << encodersWithX264 << caddyInvalid
                                   << QStringList{python} << QStringList{caddy, ffmpeg, manifest}
                                   << QStringList{caddy};
        QTest::newRow("caddy fails although it prints v2")
            << built << QByteArray("echo v2.6.2; exit 1") << true << encodersWithX264 << caddyInvalid
            << QStringList{python} << QStringList{caddy, ffmpeg, manifest} << QStringList{caddy};
        QTest::newRow("ffmpeg without libx264")
            << built << debianCaddy << true << encodersWithoutX264 << ffmpegNoEncoder << QStringList{python, caddy}
            << QStringList{ffmpeg, manifest} << QStringList{caddy, ffmpeg};
        QTest::newRow("ffmpeg resource missing")
            << built << debianCaddy << true << QByteArray() << ffmpegMissing << QStringList{python, caddy}
            << QStringList{ffmpeg, manifest} << QStringList{caddy};
    }

    void installation()
    {
        QFETCH(QString, pythonDigest);
        QFETCH(QByteArray, caddyBody);
        QFETCH(bool, caddyInArchive);
        QFETCH(QByteArray, ffmpegBody);
        QFETCH(QString, message);
        QFETCH(QStringList, present);
        QFETCH(QStringList, absent);
        QFETCH(QStringList, ran);

        makeResources(caddyBody, ffmpegBody);
        if (!caddyInArchive)
            makeCaddyArchive(caddyBody, false);
        if (ffmpegBody.isEmpty())
            QVERIFY(QFile::remove(resource(QStringLiteral("ffmpeg-runtime"))));
        if (pythonDigest != u"built")
            m_integrity.pythonArchiveSHA256 = pythonDigest;

        const AppState::BootstrapResult result = AppState::bootstrapRuntime(m_runtime, m_integrity);
        QCOMPARE(result.message, message);
        QCOMPARE(result.ok, message == successMessage);
        for (const QString &name : present) {
            const QFileInfo file(installed(name));
            QVERIFY2(file.isFile() && (file.isExecutable() || name.endsWith(u".txt")), qPrintable(name));
        }
        for (const QString &name : absent + workingFiles)
            QVERIFY2(!QFileInfo::exists(installed(name)), qPrintable(name));
        QCOMPARE(toolRuns(), ran);

        if (result.ok) {
            QCOMPARE(readFile(installed(QStringLiteral("runtime-manifest.txt"))), fakeManifest);
            QCOMPARE(modeBits(installed(QStringLiteral("caddy"))), 0755U);
            QCOMPARE(modeBits(installed(QStringLiteral("ffmpeg"))), 0755U);
            QCOMPARE(readFile(installed(QStringLiteral("ffmpeg"))), readFile(resource(QStringLiteral("ffmpeg-runtime"))));
        }
    }

    void downloadFallback_data()
    {
        QTest::addColumn<QString>("missingArchive");
        QTest::addColumn<QString>("host");
        QTest::addColumn<QString>("message"); // the whole message, or its start when it ends in "…"

        const QString pythonFailed =
            QStringLiteral("The bundled Python runtime is missing and the fallback download failed. ");
        const QString caddyFailed =
            QStringLiteral("The bundled Caddy archive is missing and the fallback download failed. ");
        QTest::newRow("python, no host") << QStringLiteral("python-runtime.tar.gz") << QString()
                                         << pythonFailed + QStringLiteral("No download address is set.");
        QTest::newRow("caddy, no host") << QStringLiteral("caddy-runtime.tar.gz") << QString()
                                        << caddyFailed + QStringLiteral("No download address is set.");
        QTest::newRow("python, host with a path")
            << QStringLiteral("python-runtime.tar.gz") << QStringLiteral("example.org/elsewhere?x=")
            << pythonFailed + QStringLiteral("The download host “example.org/elsewhere?x=” is not a host name.");
        QTest::newRow("python, nothing listening") << QStringLiteral("python-runtime.tar.gz")
                                                   << QStringLiteral("127.0.0.1:9") << pythonFailed + QStringLiteral("…");
    }

    void downloadFallback()
    {
        QFETCH(QString, missingArchive);
        QFETCH(QString, host);
        QFETCH(QString, message);

        makeResources();
        QVERIFY(QFile::remove(resource(missingArchive)));
        m_integrity.downloadHost = host;
        m_integrity.pythonDownloadPath = QStringLiteral("/python.tar.gz");
        m_integrity.caddyDownloadPath = QStringLiteral("/caddy.tar.gz");

        const AppState::BootstrapResult result = AppState::bootstrapRuntime(m_runtime, m_integrity);
        QVERIFY(!result.ok);
        if (message.endsWith(u'…')) {
            message.chop(1);
            QVERIFY2(result.message.startsWith(message), qPrintable(result.message));
            QVERIFY2(result.message.size() > message.size(), "the tool's error text follows");
        } else {
            QCOMPARE(result.message, message);
        }
        QVERIFY(!QFileInfo::exists(installed(QStringLiteral("runtime-manifest.txt"))));
    }

    void integrityFromSettings()
    {
        const AppState::RuntimeIntegrity defaults = AppState::RuntimeIntegrity::configured();
        QVERIFY(defaults.downloadHost.isEmpty());
        const QString cpu = QSysInfo::currentCpuArchitecture();
        if (cpu == u"x86_64") {
            QVERIFY(defaults.pythonDownloadPath.endsWith(u"-x86_64-unknown-linux-gnu-install_only_stripped.tar.gz"));
            QVERIFY(defaults.caddyDownloadPath.endsWith(u"_linux_amd64.tar.gz"));
        } else if (cpu == u"arm64") {
            QVERIFY(defaults.pythonDownloadPath.endsWith(u"-aarch64-unknown-linux-gnu-install_only_stripped.tar.gz"));
            QVERIFY(defaults.caddyDownloadPath.endsWith(u"_linux_arm64.tar.gz"));
        }

        const QString configuredDigest(64, u'A');
        {
            ondrel::platform::SettingsStore settings;
            settings.set(keys::runtimeDownloadHost, QStringLiteral("mirror.example.org"));
            settings.set(keys::pythonDownloadSHA256, configuredDigest);
            settings.set(keys::caddyDownloadSHA256, QStringLiteral("not a digest"));
            settings.sync();
        }
        makeResources();
        AppState::RuntimeIntegrity integrity = AppState::RuntimeIntegrity::configured();
        QCOMPARE(integrity.downloadHost, QStringLiteral("mirror.example.org"));
        // A bundled archive is held to the build's digest whatever the settings say.
        QCOMPARE(integrity.pythonArchiveSHA256, defaults.pythonArchiveSHA256);
        QCOMPARE(integrity.caddyArchiveSHA256, defaults.caddyArchiveSHA256);

        QVERIFY(QFile::remove(resource(QStringLiteral("python-runtime.tar.gz"))));
        integrity = AppState::RuntimeIntegrity::configured();
        QCOMPARE(integrity.pythonArchiveSHA256, configuredDigest.toLower());
    }

    void runtimeVersionIsCurrent_data()
    {
        QTest::addColumn<std::optional<QByteArray>>("bundled");
        QTest::addColumn<std::optional<QByteArray>>("installedCopy");
        QTest::addColumn<bool>("current");

        const std::optional<QByteArray> none;
        QTest::newRow("no manifest in the resources") << none << none << true;
        QTest::newRow("none installed") << std::optional(fakeManifest) << none << false;
        QTest::newRow("the same text") << std::optional(fakeManifest) << std::optional(fakeManifest) << true;
        QTest::newRow("no trimming") << std::optional(fakeManifest) << std::optional(fakeManifest.trimmed())
                                     << false;
        QTest::newRow("installed copy not UTF-8")
            << std::optional(QByteArray("set \xff\n")) << std::optional(QByteArray("set \xff\n")) << false;
    }

    void runtimeVersionIsCurrent()
    {
        QFETCH(std::optional<QByteArray>, bundled);
        QFETCH(std::optional<QByteArray>, installedCopy);
        QFETCH(bool, current);
        QVERIFY(QDir().mkpath(m_resources));
        if (bundled)
            QVERIFY(writeFile(resource(QStringLiteral("runtime-manifest.txt")), *bundled));
        if (installedCopy)
            QVERIFY(writeFile(installed(QStringLiteral("runtime-manifest.txt")), *installedCopy));
        QCOMPARE(AppState::runtimeVersionIsCurrent(m_runtime), current);
    }

    void changedManifestReinstallsEverything()
    {
        makeResources();
        QCOMPARE(AppState::bootstrapRuntime(m_runtime, m_integrity).message, successMessage);
        QVERIFY(writeFile(installed(QStringLiteral("python/left-over")), "old\n"));
        QVERIFY(writeExecutable(installed(QStringLiteral("caddy")), "#!/bin/sh\necho old caddy 2.0\n"));
        QVERIFY(writeExecutable(installed(QStringLiteral("ffmpeg")), "#!/bin/sh\necho old ffmpeg libx264\n"));
        QVERIFY(writeFile(resource(QStringLiteral("runtime-manifest.txt")), "a newer set\n"));
        QVERIFY(QFile::remove(m_toolLog));

        QCOMPARE(AppState::bootstrapRuntime(m_runtime, m_integrity).message, successMessage);
        QVERIFY(!QFileInfo::exists(installed(QStringLiteral("python/left-over"))));
        QVERIFY(QFileInfo(installed(QStringLiteral("python/bin/python3"))).isExecutable());
        QCOMPARE(readFile(installed(QStringLiteral("caddy"))), readFile(scratch(QStringLiteral("caddy-staging/caddy"))));
        QCOMPARE(readFile(installed(QStringLiteral("ffmpeg"))), readFile(resource(QStringLiteral("ffmpeg-runtime"))));
        QCOMPARE(readFile(installed(QStringLiteral("runtime-manifest.txt"))), QByteArray("a newer set\n"));
        QCOMPARE(toolRuns(), (QStringList{QStringLiteral("caddy"), QStringLiteral("ffmpeg")}));
    }

    void completeCurrentSetRunsNoTool()
    {
        makeResources();
        QCOMPARE(AppState::bootstrapRuntime(m_runtime, m_integrity).message, successMessage);
        // Without the archives and the FFmpeg resource any installation step would fail.
        for (const auto name : {"python-runtime.tar.gz", "caddy-runtime.tar.gz", "ffmpeg-runtime"})
            QVERIFY(QFile::remove(resource(QLatin1StringView(name))));
        QVERIFY(QFile::remove(m_toolLog));
        const QString manifest = installed(QStringLiteral("runtime-manifest.txt"));
        const QDateTime longAgo(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC);
        {
            QFile file(manifest);
            QVERIFY(file.open(QIODevice::ReadWrite));
            QVERIFY(file.setFileTime(longAgo, QFileDevice::FileModificationTime));
        }

        const AppState::BootstrapResult result = AppState::bootstrapRuntime(m_runtime, m_integrity);
        QVERIFY(result.ok);
        QCOMPARE(result.message, successMessage);
        QCOMPARE(toolRuns(), QStringList());
        QCOMPARE(readFile(manifest), fakeManifest);
        QVERIFY(QFileInfo(manifest).lastModified() > longAgo);
    }

    void componentStatus_data()
    {
        QTest::addColumn<QStringList>("missingResources");
        QTest::addColumn<QStringList>("components");
        QTest::addColumn<bool>("currentManifest");
        QTest::addColumn<QString>("text");

        const QStringList none;
        const QStringList all = {QStringLiteral("python/bin/python3"), QStringLiteral("caddy"), QStringLiteral("ffmpeg")};
        const QStringList allResources = {QStringLiteral("python-runtime.tar.gz"), QStringLiteral("caddy-runtime.tar.gz"),
                                          QStringLiteral("ffmpeg-runtime"), QStringLiteral("runtime-manifest.txt")};
        QTest::newRow("nothing installed") << none << none << false << QStringLiteral("Bundled components ready to prepare");
        for (const QString &missing : allResources)
            QTest::addRow("nothing installed, no %s", qPrintable(missing))
                << QStringList{missing} << none << false << QStringLiteral("Bundled components unavailable");
        QTest::newRow("only caddy") << none << QStringList{QStringLiteral("caddy")} << false
                                    << QStringLiteral("Component preparation incomplete");
        QTest::newRow("all, manifest stale") << none << all << false << QStringLiteral("Component preparation incomplete");
        QTest::newRow("all, manifest current") << none << all << true << QStringLiteral("Bundled components prepared");
        QTest::newRow("all, no resources at all")
            << allResources << all << false << QStringLiteral("Bundled components prepared");
    }

    void componentStatus()
    {
        QFETCH(QStringList, missingResources);
        QFETCH(QStringList, components);
        QFETCH(bool, currentManifest);
        QFETCH(QString, text);

        for (const auto name : {"python-runtime.tar.gz", "caddy-runtime.tar.gz", "ffmpeg-runtime", "runtime-manifest.txt"}) {
            if (!missingResources.contains(QLatin1StringView(name)))
                QVERIFY(writeFile(resource(QLatin1StringView(name)), fakeManifest));
        }
        for (const QString &component : components)
            QVERIFY(writeExecutable(installed(component), "#!/bin/sh\n"));
        QVERIFY(writeFile(installed(QStringLiteral("runtime-manifest.txt")), currentManifest ? fakeManifest : "stale\n"));
        QCOMPARE(AppState::bundledRuntimeAvailable(), missingResources.isEmpty());

        AppState state(nullptr, AppState::Startup::manual);
        AppStateTestAccess::publish(state.caddyInstalled, false);
        AppStateTestAccess::publish(state.caddyPath, QStringLiteral("/previous/caddy"));
        state.refreshComponentStatus();
        const bool ready = text == u"Bundled components prepared";
        QCOMPARE(state.componentsStatusText(), text);
        QCOMPARE(state.componentsReady(), ready);
        QCOMPARE(state.caddyInstalled(), ready);
        QCOMPARE(state.caddyPath(), ready ? installed(QStringLiteral("caddy")) : QStringLiteral("/previous/caddy"));
    }

    void installRequiredComponentsPublishesTheOutcome_data()
    {
        QTest::addColumn<bool>("withFFmpeg");
        QTest::newRow("success") << true;
        QTest::newRow("failure") << false;
    }

    void installRequiredComponentsPublishesTheOutcome()
    {
        QFETCH(bool, withFFmpeg);
        // The build's digests apply here, so the Python is one that needs no archive.
        makeResources();
        preinstallPythonAsCurrent();
        if (!withFFmpeg)
            QVERIFY(QFile::remove(resource(QStringLiteral("ffmpeg-runtime"))));

        AppState state(nullptr, AppState::Startup::manual);
        AppStateTestAccess::publish(state.remoteActionMessage, QStringLiteral("earlier message"));
        AppStateTestAccess::publish(state.remoteActionIsError, true);
        state.installRequiredComponents();
        QVERIFY(state.isInstallingComponents());
        QCOMPARE(state.componentsStatusText(), QStringLiteral("Preparing bundled Ondrel runtime…"));
        QVERIFY(!state.remoteActionMessage());
        QVERIFY(!state.remoteActionIsError());

        QTRY_VERIFY_WITH_TIMEOUT(!state.isInstallingComponents(), 60000);
        if (withFFmpeg) {
            QCOMPARE(state.remoteActionMessage().value_or(QString()), successMessage);
            QVERIFY(!state.remoteActionIsError());
            QVERIFY(state.componentsReady());
            QCOMPARE(state.componentsStatusText(), QStringLiteral("Bundled components prepared"));
            QVERIFY(state.caddyInstalled());
            QCOMPARE(state.caddyPath(), installed(QStringLiteral("caddy")));
        } else {
            QCOMPARE(state.remoteActionMessage().value_or(QString()), ffmpegMissing);
            QVERIFY(state.remoteActionIsError());
            QCOMPARE(state.backendError().value_or(QString()), ffmpegMissing);
            QVERIFY(!state.componentsReady());
            QCOMPARE(state.componentsStatusText(), QStringLiteral("Component preparation incomplete"));
        }
    }

    void secondRequestWhileInstallingIsIgnored()
    {
        // This Caddy holds the installation until the test lets it go.
        const QString started = scratch(QStringLiteral("caddy-started"));
        const QString release = scratch(QStringLiteral("caddy-release"));
        const QByteArray waitingCaddy = "touch '" + QFile::encodeName(started) + "'\n"
                                        "i=0\n"
                                        "while [ ! -e '" + QFile::encodeName(release) + "' ] && [ $i -lt 1200 ]; do\n"
                                        "  sleep 0.05; i=$((i + 1))\n"
                                        "done\n"
                                        "echo 2.6.2";
        makeResources(waitingCaddy);
        preinstallPythonAsCurrent();

        // Declared before the state object, whose destruction may still notify.
        int applied = 0;
        bool wasInstalling = false;
        AppState state(nullptr, AppState::Startup::manual);
        connect(&state, &AppState::changed, this, [&] {
            if (wasInstalling && !state.isInstallingComponents())
                ++applied;
            wasInstalling = state.isInstallingComponents();
        });

        state.installRequiredComponents();
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(started), 60000);
        AppStateTestAccess::publish(state.remoteActionMessage, QStringLiteral("still the first request"));
        state.installRequiredComponents();
        QVERIFY(state.isInstallingComponents());
        QCOMPARE(state.remoteActionMessage().value_or(QString()), QStringLiteral("still the first request"));

        QVERIFY(writeFile(release, {}));
        QTRY_VERIFY_WITH_TIMEOUT(!state.isInstallingComponents(), 60000);
        // Anything a second request could have queued has arrived by now.
        QVERIFY(ondrel::platform::utilityPool()->waitForDone());
        QCoreApplication::processEvents();
        QCOMPARE(applied, 1);
        QCOMPARE(toolRuns().count(QStringLiteral("caddy")), 1);
        QCOMPARE(state.remoteActionMessage().value_or(QString()), successMessage);
    }

    // The resources this build made: their manifest, their digests, and a real installation.
    void builtResourcesInstallAndRun()
    {
        Paths::setResourcesFolderOverride(QStringLiteral(ONDREL_TEST_RESOURCES));
        QVERIFY(AppState::bundledRuntimeAvailable());
        const QString bundled = QStringLiteral(ONDREL_TEST_RESOURCES "/RuntimeResources/");

        const QStringList lines = AppState::bundledRuntimeManifest().value_or(QString()).split(u'\n', Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), 3);
        const QRegularExpression line(QStringLiteral("^(python|caddy|ffmpeg) \\S+ sha256:([0-9a-f]{64})$"));
        const QStringList files = {QStringLiteral("python-runtime.tar.gz"), QStringLiteral("caddy-runtime.tar.gz"),
                                   QStringLiteral("ffmpeg-runtime")};
        for (qsizetype i = 0; i < lines.size(); ++i) {
            const QRegularExpressionMatch match = line.match(lines[i]);
            QVERIFY2(match.hasMatch(), qPrintable(lines[i]));
            QCOMPARE(match.captured(2), sha256(bundled + files[i]));
        }
        const AppState::RuntimeIntegrity integrity = AppState::RuntimeIntegrity::configured();
        QCOMPARE(integrity.pythonArchiveSHA256, sha256(bundled + files[0]));
        QCOMPARE(integrity.caddyArchiveSHA256, sha256(bundled + files[1]));

        const QString runtime = scratch(QStringLiteral("installed/Runtime"));
        const AppState::BootstrapResult result = AppState::bootstrapRuntime(runtime);
        QCOMPARE(result.message, successMessage);
        QVERIFY(result.ok);

        const QDir lib(runtime + QStringLiteral("/python/lib"));
        const QStringList series = lib.entryList({QStringLiteral("python3.*")}, QDir::Dirs);
        QCOMPARE(series.size(), 1);
        for (const auto left : {"test", "idlelib", "tkinter", "turtledemo", "ensurepip", "__pycache__", "sitecustomize.py"})
            QVERIFY2(!QFileInfo::exists(lib.filePath(series[0] + u'/' + QLatin1StringView(left))), left);
        QVERIFY(QFileInfo(lib.filePath(series[0] + QStringLiteral("/lib-dynload"))).isDir());

        // The unpacked interpreter takes its prefix from where it lies.
        QProcess python;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.remove(QStringLiteral("PYTHONHOME"));
        environment.remove(QStringLiteral("PYTHONPATH"));
        python.setProcessEnvironment(environment);
        python.start(runtime + QStringLiteral("/python/bin/python3"),
                     {QStringLiteral("-c"),
                      QStringLiteral("import sys, json, ssl, sqlite3, hashlib, http.server; print(sys.prefix)")});
        QVERIFY(python.waitForFinished(-1));
        QCOMPARE(python.exitCode(), 0);
        QCOMPARE(QString::fromUtf8(python.readAllStandardOutput()).trimmed(), runtime + QStringLiteral("/python"));
    }

    // A second run of the build script, from the same programs, gives the same archives, and
    // writes nothing into the home folder.
    void runtimeBuildIsReproducible()
    {
        const QString script =
            QDir::cleanPath(QStringLiteral(ONDREL_TEST_FIXTURES "/../../../resources/runtime/build-runtime.sh"));
        QVERIFY(QFileInfo::exists(script));
        const QString output = scratch(QStringLiteral("rebuilt"));
        const QString home = scratch(QStringLiteral("build-home"));
        QVERIFY(QDir().mkpath(home));
        // The home alone: the XDG folders and Caddy's STEPPATH default to folders in it.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        for (const auto name : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME", "STEPPATH"})
            environment.remove(QLatin1StringView(name));
        environment.insert(QStringLiteral("HOME"), home);
        QProcess build;
        build.setProcessEnvironment(environment);
        build.start(QStringLiteral("/bin/sh"), {script, output, QStringLiteral("/usr/bin/python3"),
                                                QStringLiteral("/usr/bin/caddy"), QStringLiteral("/usr/bin/ffmpeg")});
        QVERIFY(build.waitForFinished(-1));
        QVERIFY2(build.exitCode() == 0, build.readAllStandardError().constData());
        QCOMPARE(readFile(output + QStringLiteral("/runtime-manifest.txt")),
                 readFile(QStringLiteral(ONDREL_TEST_RESOURCES "/RuntimeResources/runtime-manifest.txt")));
        QCOMPARE(entriesBelow(home), QStringList());
    }

    // The real Caddy of this build, checked by the installation as a user would have it run:
    // whatever it writes lies in the data folder, not elsewhere in the home.
    void caddyCheckWritesOnlyIntoTheDataFolder_data()
    {
        QTest::addColumn<bool>("xdgVariablesSet");
        QTest::newRow("XDG folders set, inside the home") << true;
        QTest::newRow("XDG folders left to their defaults") << false;
    }

    void caddyCheckWritesOnlyIntoTheDataFolder()
    {
        QFETCH(bool, xdgVariablesSet);
        Paths::setResourcesFolderOverride(QStringLiteral(ONDREL_TEST_RESOURCES));
        const AppState::RuntimeIntegrity integrity = AppState::RuntimeIntegrity::configured();

        const QString home = scratch(QStringLiteral("home"));
        const QString dataFolder = home + QStringLiteral("/.local/share/Ondrel");
        QVERIFY(QDir().mkpath(dataFolder));
        Paths::setDataFolderOverride(dataFolder);
        ScopedEnvironment environment;
        environment.set("HOME", home);
        environment.set("STEPPATH", {});
        const std::pair<const char *, QString> xdgFolders[] = {{"XDG_DATA_HOME", QStringLiteral("/.local/share")},
                                                               {"XDG_CONFIG_HOME", QStringLiteral("/.config")},
                                                               {"XDG_CACHE_HOME", QStringLiteral("/.cache")},
                                                               {"XDG_STATE_HOME", QStringLiteral("/.local/state")}};
        for (const auto &[name, relative] : xdgFolders) {
            environment.set(name, xdgVariablesSet ? home + relative : QString());
            if (xdgVariablesSet)
                QVERIFY(QDir().mkpath(home + relative));
        }
        // Only Caddy and FFmpeg are installed: the Python counts as installed and current.
        const QString runtime = AppState::backendFolderURL(QStringLiteral("Runtime"));
        QVERIFY(writeExecutable(runtime + QStringLiteral("/python/bin/python3"), "#!/bin/sh\n"));
        QVERIFY(writeFile(runtime + QStringLiteral("/runtime-manifest.txt"),
                          AppState::bundledRuntimeManifest().value_or(QString()).toUtf8()));
        const QStringList before = entriesBelow(home);

        const AppState::BootstrapResult result = AppState::bootstrapRuntime(runtime, integrity);
        QCOMPARE(result.message, successMessage);
        QVERIFY(QFileInfo(runtime + QStringLiteral("/caddy")).isExecutable());

        QStringList outside;
        for (const QString &entry : entriesBelow(home)) {
            if (!before.contains(entry) && !entry.startsWith(dataFolder + u'/'))
                outside << entry;
        }
        QCOMPARE(outside, QStringList());
    }
};

ONDREL_TEST_MAIN(TestRuntimeInstall)
#include "tst_RuntimeInstall.moc"
