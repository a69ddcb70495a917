#include "formats/BackendConfig.h"
#include "models/AppState.h"
#include "models/SettingsKeys.h"
#include "platform/BackupArchive.h"
#include "platform/Paths.h"
#include "platform/ToolRunner.h"
#include "support/AppStateTestAccess.h"
#include "support/TestEnvironment.h"
#include "support/TestHelpers.h"
#include "support/ViewerAccountText.h"

#include <QDirIterator>
#include <QJsonArray>
#include <QJsonDocument>

#include <csignal>
#include <filesystem>

#include <sys/resource.h>
#include <sys/stat.h>

using ondrel::AppState;
using ondrel::AppStateTestAccess;
using ondrel::ViewerAccount;
using ondrel::platform::BackupArchive;
using ondrel::platform::Paths;
using ondrel::platform::SettingsStore;
using ondrel::test::backendPortAnswers;
using ondrel::test::readFile;
using ondrel::test::writeFile;

namespace {

namespace keys = ondrel::keys;

constexpr int serverWaitMs = 20'000;
constexpr int portWaitMs = 120'000;

const QString folderName = QStringLiteral("Ondrel Backup");
const QString goodPassword = QStringLiteral("correct horse");
const QString runningText = QStringLiteral("Running • scanning library");
const QString unreadable = QStringLiteral("Restore failed: Could not read this backup archive.");
const QString notABackup = QStringLiteral("Restore failed: This is not a Ondrel backup.");
const QString restoredMessage = QStringLiteral("Configuration restored. Ondrel is restarting with the restored settings.");

// The backend's files a backup carries, in order.
const QStringList backupFiles = {
    QStringLiteral("fassino-config.json"),     QStringLiteral("fassino-auth.json"),
    QStringLiteral("fassino-secrets.json"),    QStringLiteral("metadata-overrides.json"),
    QStringLiteral("web-user-state.json"),     QStringLiteral("web-theme.json"),
    QStringLiteral("session-revocations.json"),
};
const QStringList secretFiles = {QStringLiteral("fassino-auth.json"), QStringLiteral("fassino-secrets.json")};

// Writes archives with names and kinds a backup never holds: each entry is {"name", and "text"
// (repeated "times"), "zeros" (a count), "link" (a target) or nothing (a folder)}, written
// "copies" times (once by default). The form is "zip", "tar" or "tar.gz".
const QByteArray archiveWriter = R"(
import io, json, sys, tarfile, warnings, zipfile
warnings.simplefilter("ignore")
path, form, entries = sys.argv[1], sys.argv[2], json.loads(sys.argv[3])
entries = [entry for entry in entries for _ in range(entry.get("copies", 1))]
def content(entry):
    if "zeros" in entry:
        return bytes(entry["zeros"])
    return (entry.get("text", "") * entry.get("times", 1)).encode()
if form == "zip":
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as archive:
        for entry in entries:
            info = zipfile.ZipInfo(entry["name"])
            info.compress_type = zipfile.ZIP_DEFLATED
            if "link" in entry:
                info.external_attr = 0o120777 << 16
                archive.writestr(info, entry["link"])
            elif entry["name"].endswith("/"):
                info.external_attr = (0o40755 << 16) | 0x10
                archive.writestr(info, b"")
            else:
                info.external_attr = 0o100644 << 16
                archive.writestr(info, content(entry))
else:
    with tarfile.open(path, "w:gz" if form == "tar.gz" else "w", format=tarfile.GNU_FORMAT) as archive:
        for entry in entries:
            data = content(entry)
            info = tarfile.TarInfo(entry["name"])
            info.size = len(data)
            archive.addfile(info, io.BytesIO(data))
)";

// Reads an archive with another ZIP reader than the application's: "names" prints its entry names,
// "extract FOLDER" unpacks it, "without NAME COPY" writes a copy without the entry NAME.
const QByteArray archiveReader = R"(
import sys, zipfile
command, path = sys.argv[1], sys.argv[2]
with zipfile.ZipFile(path) as archive:
    if command == "names":
        print("\n".join(archive.namelist()))
    elif command == "extract":
        archive.extractall(sys.argv[3])
    else:
        with zipfile.ZipFile(sys.argv[4], "w", zipfile.ZIP_DEFLATED) as copy:
            for info in archive.infolist():
                if info.filename != sys.argv[3]:
                    copy.writestr(info, archive.read(info))
)";

ondrel::platform::ToolResult readArchive(const QStringList &arguments)
{
    return ondrel::platform::runTool(QStringLiteral("/usr/bin/python3"),
                                     QStringList{QStringLiteral("-c"), QString::fromUtf8(archiveReader)} + arguments);
}

QJsonObject textEntry(const QString &name, const QString &text, int times = 1)
{
    return {{"name", name}, {"text", text}, {"times", times}};
}

QJsonObject manifestEntry()
{
    return textEntry(folderName + QStringLiteral("/manifest.json"), QStringLiteral("{\"format\": 1}"));
}

QByteArray currentContent(const QString &name)
{
    return "current " + name.toUtf8() + " \x01\xff\n";
}

std::filesystem::perms modeOf(const QString &path)
{
    return std::filesystem::status(QFile::encodeName(path).toStdString()).permissions();
}

constexpr auto ownerOnly = std::filesystem::perms::owner_read | std::filesystem::perms::owner_write;

// Every entry below the folder, hidden ones too: a folder as "<folder>", a file as its bytes,
// each with its permissions.
QMap<QString, QPair<QByteArray, int>> snapshot(const QString &folder)
{
    QMap<QString, QPair<QByteArray, int>> entries;
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo info = it.nextFileInfo();
        entries.insert(QDir(folder).relativeFilePath(info.filePath()),
                       {info.isDir() ? QByteArray("<folder>") : readFile(info.filePath()), int(info.permissions())});
    }
    return entries;
}

QStringList archiveNames(const QString &archive)
{
    QStringList names = readArchive({QStringLiteral("names"), archive}).output.split(u'\n', Qt::SkipEmptyParts);
    names.sort();
    return names;
}

// Every file's bytes below the folder, joined: to look for content that must not be there.
QByteArray allBytesBelow(const QString &folder)
{
    QByteArray bytes;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext())
        bytes += readFile(it.next());
    return bytes;
}

QJsonObject jsonObject(const QString &path)
{
    return QJsonDocument::fromJson(readFile(path)).object();
}

QString themePack(const QString &folder)
{
    QJsonObject theme{{"id", "moss"}, {"name", "Moss"}, {"base", "#101010"}, {"revision", 3}};
    for (const char *key : {"wood", "grain", "paper", "accent", "secondary", "grid", "line", "strongLine", "highlight", "ink"})
        theme.insert(QLatin1StringView(key), QJsonObject{{"light", "#d0c8b8"}, {"dark", "#202820"}});
    const QString path = folder + QStringLiteral("/moss.json");
    writeFile(path, QJsonDocument(QJsonObject{{"kind", "vesk-theme-pack"}, {"version", 1}, {"id", "p"},
                                              {"name", "P"}, {"subtitle", "S"}, {"themes", QJsonArray{theme}}})
                        .toJson());
    return path;
}

// The application's settings a backup carries, as published.
struct Settings {
    QStringList movieFolders;
    QString externalFolder;
    bool localAccessEnabled = true;
    bool startServerAtLaunch = true;
    bool keepAwake = true;
    bool webFollowsVeskTheme = false;
    QString remoteStreamingQuality = QStringLiteral("auto");
    int bufferSeconds = 120;
    bool scheduledRefresh = false;

    static Settings of(const AppState &state)
    {
        return {state.selectedMovieFolders(),        state.externalFolder(),        state.localAccessEnabled(),
                state.startServerAtLaunch(),         state.keepMacAwakeWhileServing(), state.webFollowsVeskTheme(),
                state.remoteStreamingQuality(),      state.streamingStartupBufferSeconds(),
                state.scheduledLibraryRefreshEnabled()};
    }
    static Settings stored()
    {
        SettingsStore store;
        return {store.stringList(keys::movieFolders).value_or(QStringList()),
                store.string(keys::externalFolder).value_or(QString()),
                store.boolValue(keys::localAccessEnabled),
                store.boolValue(keys::startAtLaunch),
                store.boolValue(keys::keepAwake),
                store.boolValue(keys::webFollowsVeskTheme),
                store.string(keys::remoteStreamingQuality).value_or(QString()),
                int(store.integer(keys::streamingStartupBufferSeconds)),
                store.boolValue(keys::scheduledLibraryRefresh)};
    }
    // Published and stored, as the setters would.
    void applyTo(AppState &state) const
    {
        AppStateTestAccess::publish(state.selectedMovieFolders, movieFolders);
        AppStateTestAccess::publish(state.externalFolder, externalFolder);
        AppStateTestAccess::publish(state.localAccessEnabled, localAccessEnabled);
        AppStateTestAccess::publish(state.startServerAtLaunch, startServerAtLaunch);
        AppStateTestAccess::publish(state.keepMacAwakeWhileServing, keepAwake);
        AppStateTestAccess::publish(state.webFollowsVeskTheme, webFollowsVeskTheme);
        AppStateTestAccess::publish(state.remoteStreamingQuality, remoteStreamingQuality);
        AppStateTestAccess::publish(state.streamingStartupBufferSeconds, bufferSeconds);
        AppStateTestAccess::publish(state.scheduledLibraryRefreshEnabled, scheduledRefresh);
        SettingsStore &store = state.userDefaults();
        store.set(keys::movieFolders, movieFolders);
        store.set(keys::externalFolder, externalFolder);
        store.set(keys::localAccessEnabled, localAccessEnabled);
        store.set(keys::startAtLaunch, startServerAtLaunch);
        store.set(keys::keepAwake, keepAwake);
        store.set(keys::webFollowsVeskTheme, webFollowsVeskTheme);
        store.set(keys::remoteStreamingQuality, remoteStreamingQuality);
        store.set(keys::streamingStartupBufferSeconds, bufferSeconds);
        store.set(keys::scheduledLibraryRefresh, scheduledRefresh);
        store.sync();
    }
    friend bool operator==(const Settings &, const Settings &) = default;
};

char *toString(const Settings &settings)
{
    return qstrdup(qPrintable(QStringLiteral("folders %1, external %2, local %3, start %4, awake %5, web %6, quality %7, "
                                             "buffer %8, refresh %9")
                                  .arg(settings.movieFolders.join(u'|'), settings.externalFolder)
                                  .arg(settings.localAccessEnabled)
                                  .arg(settings.startServerAtLaunch)
                                  .arg(settings.keepAwake)
                                  .arg(settings.webFollowsVeskTheme)
                                  .arg(settings.remoteStreamingQuality)
                                  .arg(settings.bufferSeconds)
                                  .arg(settings.scheduledRefresh)));
}

} // namespace

Q_DECLARE_METATYPE(Settings)

namespace ondrel {

char *toString(const std::optional<BackupOutcome> &outcome)
{
    if (!outcome)
        return qstrdup("none");
    return qstrdup(qPrintable((outcome->failed ? QStringLiteral("failed: ") : QStringLiteral("done: ")) + outcome->message));
}

} // namespace ondrel

namespace {

// Lowers the limit on the size of any file this process writes, as a full disk would.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        getrlimit(RLIMIT_FSIZE, &m_previous);
        rlimit lowered = m_previous;
        lowered.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &lowered);
    }
    ~FileSizeLimit() { setrlimit(RLIMIT_FSIZE, &m_previous); }

private:
    rlimit m_previous{};
};

} // namespace

// Export and restore of the configuration archive, with real archives and, for the round trip,
// the real backend on 127.0.0.1:8000.
class TestConfigurationBackup : public QObject {
    Q_OBJECT

    QTemporaryDir m_root;
    QString m_temporary;  // the temporary directory the operations use
    QString m_bait;       // an empty folder that the links of hostile archives lead to
    int m_round = 0;

    // A fresh data folder whose private Python is Debian's own.
    QString useFreshDataFolder()
    {
        const QString data = m_root.filePath(QStringLiteral("data-%1/Ondrel").arg(++m_round));
        Paths::setDataFolderOverride(data);
        QDir().mkpath(data + QStringLiteral("/Runtime/python/bin"));
        QFile::link(QStringLiteral("/usr/bin/python3"), AppState::pythonPath());
        return data + QStringLiteral("/Backend");
    }

    QString freshPath(const QString &name) { return m_root.filePath(QStringLiteral("%1-%2").arg(++m_round).arg(name)); }

    // Settings of an installation whose restore starts no server: it has no movie folder.
    static Settings ownSettingsWithoutServer()
    {
        return {{}, QStringLiteral("/own/external"), true, true, true, false, QStringLiteral("original"), 90, false};
    }

    void writeArchive(const QString &path, const QString &form, const QJsonArray &entries)
    {
        const auto result = ondrel::platform::runTool(
            QStringLiteral("/usr/bin/python3"),
            {QStringLiteral("-c"), QString::fromUtf8(archiveWriter), path, form,
             QString::fromUtf8(QJsonDocument(entries).toJson(QJsonDocument::Compact))});
        QVERIFY2(result.status == 0, qPrintable(result.error));
    }

    // The operations leave nothing of theirs in the temporary directory.
    void verifyNoTemporaryFolderLeft()
    {
        QCOMPARE(QDir(m_temporary).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());
    }

    void writeCurrentBackendFiles(const QString &backend)
    {
        for (const QString &name : backupFiles)
            writeFile(backend + u'/' + name, currentContent(name));
    }

private slots:
    void initTestCase()
    {
        m_temporary = m_root.filePath(QStringLiteral("tmp"));
        QDir().mkpath(m_temporary);
        m_bait = m_root.filePath(QStringLiteral("bait"));
        QDir().mkpath(m_bait);
        qputenv("TMPDIR", QFile::encodeName(m_temporary));
        QCOMPARE(QDir::tempPath(), QDir(m_temporary).canonicalPath());
        Paths::setResourcesFolderOverride(QStringLiteral(ONDREL_TEST_RESOURCES));
        // A write beyond the file size limit fails instead of ending the process.
        std::signal(SIGXFSZ, SIG_IGN);
    }

    void init() { ondrel::test::storeSettings(); }

    void exportContents_data()
    {
        QTest::addColumn<bool>("everything");  // all seven backend files and an imported theme

        QTest::newRow("fresh installation") << false;
        QTest::newRow("every file and imported themes, over an older export") << true;
    }

    void exportContents()
    {
        QFETCH(bool, everything);
        const QString backend = useFreshDataFolder();
        const QString destination = freshPath(QStringLiteral("exports")) + QStringLiteral("/Ondrel-Backup.ondrel-backup.zip");
        const QDateTime now = QDateTime::fromMSecsSinceEpoch(1'700'000'000'250, Qt::UTC);

        AppState state(nullptr, AppState::Startup::manual);
        AppStateTestAccess::setNow(state, now);
        const Settings settings{{QStringLiteral("/srv/movies"), QStringLiteral("/srv/more")}, QStringLiteral("/mnt/usb"),
                                false, false, false, true, QStringLiteral("medium"), 60, true};
        settings.applyTo(state);
        QMap<QString, QByteArray> files;
        if (everything) {
            state.importVeskTheme(themePack(m_root.path()));
            for (const QString &name : backupFiles) {
                files.insert(name, currentContent(name).repeated(1000));
                writeFile(backend + u'/' + name, files.value(name));
            }
            QFile::setPermissions(backend + QStringLiteral("/fassino-auth.json"), QFile::ReadOwner | QFile::WriteOwner);
            writeFile(destination, QByteArray(1 << 20, 'x'));
        } else {
            QDir().mkpath(QFileInfo(destination).path());
        }

        state.exportConfigurationBackup(destination);
        QCOMPARE(state.diagnosticsMessage(), std::optional(QStringLiteral("Configuration backup exported.")));
        QCOMPARE(state.lastBackupDate(), std::optional(now));
        state.userDefaults().sync();
        QCOMPARE(SettingsStore().date(keys::lastBackupDate), std::optional(now));
        verifyNoTemporaryFolderLeft();

        // Replaced whole, for its owner only, with no partial file beside it.
        QCOMPARE(modeOf(destination), ownerOnly);
        QCOMPARE(QDir(QFileInfo(destination).path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList{QFileInfo(destination).fileName()});
        QStringList expectedNames{folderName + u'/', folderName + QStringLiteral("/manifest.json"),
                                  folderName + QStringLiteral("/preferences.json")};
        for (const QString &name : files.keys())
            expectedNames << folderName + u'/' + name;
        expectedNames.sort();
        QCOMPARE(archiveNames(destination), expectedNames);

        const QString unpacked = freshPath(QStringLiteral("unpacked"));
        QCOMPARE(readArchive({QStringLiteral("extract"), destination, unpacked}).status, 0);
        const QString inside = unpacked + u'/' + folderName;
        for (auto it = files.begin(); it != files.end(); ++it)
            QCOMPARE(readFile(inside + u'/' + it.key()), it.value());

        const QJsonObject manifest = jsonObject(inside + QStringLiteral("/manifest.json"));
        QCOMPARE(manifest.value("format"), QJsonValue(1));
        QCOMPARE(manifest.value("app"), QJsonValue("Ondrel"));
        QCOMPARE(manifest.value("created"), QJsonValue(1'700'000'000.25));

        QJsonObject expected{{"movieFolders", QJsonArray{"/srv/movies", "/srv/more"}},
                             {"externalFolder", "/mnt/usb"},
                             {"localAccessEnabled", false},
                             {"startServerAtLaunch", false},
                             {"keepMacAwake", false},
                             {"webFollowsVeskTheme", true},
                             {"activeThemeID", everything ? "moss" : ""},
                             {"remoteStreamingQuality", "medium"},
                             {"streamingStartupBufferSeconds", 60},
                             {"scheduledLibraryRefresh", true}};
        if (everything)
            expected.insert("importedThemesBase64",
                            QString::fromLatin1(state.userDefaults().data(keys::importedThemes).value().toBase64()));
        QCOMPARE(jsonObject(inside + QStringLiteral("/preferences.json")), expected);
    }

    void exportFailures_data()
    {
        QTest::addColumn<QString>("obstacle");
        QTest::addColumn<QString>("message");  // the start of the line

        QTest::newRow("destination folder missing") << "missing folder" << "Backup failed: Could not write “";
        QTest::newRow("destination is a folder") << "folder" << "Backup failed: Could not write “";
        QTest::newRow("a backend file that cannot be copied")
            << "unreadable file" << "Backup failed: Could not copy “fassino-auth.json”: ";
        // Read, it would block the export for ever.
        QTest::newRow("a pipe in place of a backend file")
            << "pipe" << "Backup failed: Could not copy “fassino-auth.json”: it is not a regular file.";
        QTest::newRow("a backend file larger than a restore takes")
            << "large file" << "Backup failed: Could not copy “web-user-state.json”: it is larger than the 64 MiB";
    }

    void exportFailures()
    {
        QFETCH(QString, obstacle);
        QFETCH(QString, message);
        const QString backend = useFreshDataFolder();
        writeCurrentBackendFiles(backend);
        const QString exports = freshPath(QStringLiteral("exports"));
        QString destination = exports + QStringLiteral("/backup.zip");
        if (obstacle == u"missing folder")
            destination = exports + QStringLiteral("/gone/backup.zip");
        else if (obstacle == u"folder")
            writeFile(destination + QStringLiteral("/inside.txt"), "kept");
        else if (obstacle == u"pipe")
            QVERIFY(QFile::remove(backend + QStringLiteral("/fassino-auth.json"))
                    && ::mkfifo(QFile::encodeName(backend + QStringLiteral("/fassino-auth.json")).constData(), 0600) == 0);
        else if (obstacle == u"large file")
            QVERIFY(QFile::resize(backend + QStringLiteral("/web-user-state.json"), BackupArchive::maximumEntrySize + 1));
        else if (QFile::remove(backend + QStringLiteral("/fassino-auth.json")))
            QDir().mkpath(backend + QStringLiteral("/fassino-auth.json"));
        QDir().mkpath(exports);
        const auto before = snapshot(exports);

        AppState state(nullptr, AppState::Startup::manual);
        state.exportConfigurationBackup(destination);
        QVERIFY2(state.diagnosticsMessage().value_or(QString()).startsWith(message),
                 qPrintable(state.diagnosticsMessage().value_or(QStringLiteral("none"))));
        QCOMPARE(state.lastBackupDate(), std::nullopt);
        state.userDefaults().sync();
        QVERIFY(!SettingsStore().contains(keys::lastBackupDate));
        QCOMPARE(snapshot(exports), before);
        verifyNoTemporaryFolderLeft();
    }

    // A link never carries a file into a backup: not one that leads out of the data folder, not
    // one to a file beside it, not the backend folder itself.
    void exportLeavesLinksOut_data()
    {
        QTest::addColumn<QString>("link");
        QTest::addColumn<QStringList>("taken");  // the backend's files in the archive

        QStringList allButSecrets = backupFiles;
        allButSecrets.removeAll(QStringLiteral("fassino-secrets.json"));
        QStringList allButTheme = backupFiles;
        allButTheme.removeAll(QStringLiteral("web-theme.json"));
        QTest::newRow("a file linked out of the data folder") << "file outside" << allButSecrets;
        QTest::newRow("a file linked to one beside it") << "file beside" << allButTheme;
        QTest::newRow("the backend folder linked out of the data folder") << "folder outside" << QStringList();
    }

    void exportLeavesLinksOut()
    {
        QFETCH(QString, link);
        QFETCH(QStringList, taken);
        const QString backend = useFreshDataFolder();
        const QString outside = freshPath(QStringLiteral("outside"));
        const QByteArray privateKey = "-----BEGIN PRIVATE KEY----- kept outside the data folder";
        writeFile(outside + QStringLiteral("/key.pem"), privateKey);
        if (link == u"folder outside") {
            for (const QString &name : backupFiles)
                writeFile(outside + u'/' + name, privateKey);
            QVERIFY(QFile::link(outside, backend));
        } else {
            writeCurrentBackendFiles(backend);
            const bool leadsOut = link == u"file outside";
            const QString name = leadsOut ? QStringLiteral("fassino-secrets.json") : QStringLiteral("web-theme.json");
            QVERIFY(QFile::remove(backend + u'/' + name));
            QVERIFY(QFile::link(leadsOut ? outside + QStringLiteral("/key.pem") : backend + QStringLiteral("/fassino-auth.json"),
                                backend + u'/' + name));
        }
        const QString destination = freshPath(QStringLiteral("backup.zip"));

        AppState state(nullptr, AppState::Startup::manual);
        state.exportConfigurationBackup(destination);
        QCOMPARE(state.diagnosticsMessage(), std::optional(QStringLiteral("Configuration backup exported.")));
        QStringList expectedNames{folderName + u'/', folderName + QStringLiteral("/manifest.json"),
                                  folderName + QStringLiteral("/preferences.json")};
        for (const QString &name : taken)
            expectedNames << folderName + u'/' + name;
        expectedNames.sort();
        QCOMPARE(archiveNames(destination), expectedNames);

        const QString unpacked = freshPath(QStringLiteral("unpacked"));
        QCOMPARE(readArchive({QStringLiteral("extract"), destination, unpacked}).status, 0);
        QVERIFY(!allBytesBelow(unpacked).contains(privateKey));
        for (const QString &name : taken)
            QCOMPARE(readFile(unpacked + u'/' + folderName + u'/' + name), currentContent(name));
        verifyNoTemporaryFolderLeft();
    }

    // Export from one installation, restore into another, stopped or serving; the server comes
    // back, a new process, with the accounts of the first.
    void restoreRoundTrip_data()
    {
        QTest::addColumn<bool>("withPreferences");
        QTest::addColumn<bool>("serverRuns");  // in the installation restored into

        QTest::newRow("whole backup") << true << false;
        QTest::newRow("backup without preferences.json") << false << false;
        QTest::newRow("whole backup, while the server runs") << true << true;
    }

    void restoreRoundTrip()
    {
        QFETCH(bool, withPreferences);
        QFETCH(bool, serverRuns);
        const QString movies = m_root.filePath(QStringLiteral("movies"));
        QDir().mkpath(movies);
        const Settings sourceSettings{{movies}, QStringLiteral("/mnt/usb"), false, false, false,
                                      true, QStringLiteral("low"), 240, true};

        // The source installation, with real accounts and every file.
        const QString sourceBackend = useFreshDataFolder();
        QString archive = freshPath(QStringLiteral("exports")) + QStringLiteral("/backup.zip");
        QDir().mkpath(QFileInfo(archive).path());
        QByteArray importedThemes;
        {
            AppState source(nullptr, AppState::Startup::manual);
            AppStateTestAccess::prepareBackend(source);
            const auto command = [&](const QJsonObject &payload) {
                const QJsonObject reply =
                    AppState::executeManagementCommand(sourceBackend, AppState::pythonPath(), payload);
                QVERIFY2(reply.value("ok").toBool(), qPrintable(reply.value("error").toString()));
            };
            command({{"command", "set-admin-password"}, {"password", goodPassword}, {"confirmPassword", goodPassword}});
            command({{"command", "add-viewer"}, {"username", "ann"}, {"password", goodPassword}, {"readOnly", true}});
            command({{"command", "add-viewer"}, {"username", "bo"}, {"password", goodPassword}, {"readOnly", false}});
            command({{"command", "revoke-user-sessions"}, {"username", "bo"}});
            if (QTest::currentTestFailed())
                return;
            writeFile(sourceBackend + QStringLiteral("/fassino-secrets.json"),
                      "{\"sessionKey\": \"" + QByteArray(64, 'a') + "\"}\n");
            writeFile(sourceBackend + QStringLiteral("/metadata-overrides.json"), "{\"m1\": {\"title\": \"Kept\"}}\n");
            writeFile(sourceBackend + QStringLiteral("/web-user-state.json"), "{\"ann\": {\"preferences\": {}}}\n");
            sourceSettings.applyTo(source);
            source.importVeskTheme(themePack(m_root.path()));
            AppStateTestAccess::writeBackendConfig(source);
            source.exportConfigurationBackup(archive);
            QCOMPARE(source.diagnosticsMessage(), std::optional(QStringLiteral("Configuration backup exported.")));
            importedThemes = source.userDefaults().data(keys::importedThemes).value();
        }
        for (const QString &name : backupFiles)
            QVERIFY2(QFileInfo::exists(sourceBackend + u'/' + name), qPrintable(name));
        if (!withPreferences) {
            // The same archive, remade without its preferences.
            const QString copy = freshPath(QStringLiteral("without-preferences.zip"));
            QCOMPARE(readArchive({QStringLiteral("without"), archive, folderName + QStringLiteral("/preferences.json"), copy})
                         .status,
                     0);
            archive = copy;
        }

        // A new installation with settings of its own.
        ondrel::test::storeSettings();
        const QString backend = useFreshDataFolder();
        const QString ownMovies = m_root.filePath(QStringLiteral("own-movies"));
        QDir().mkpath(ownMovies);
        const Settings ownSettings{{ownMovies}, QString(), true, true, true, false, QStringLiteral("auto"), 120, false};
        AppState state(nullptr, AppState::Startup::manual);
        AppStateTestAccess::prepareBackend(state);
        ownSettings.applyTo(state);
        AppStateTestAccess::publish(state.componentsReady, true);
        QTRY_VERIFY2_WITH_TIMEOUT(!backendPortAnswers(), "port 8000 is taken by something else", portWaitMs);
        qint64 ownServer = 0;
        if (serverRuns) {
            state.startServer();
            QTRY_VERIFY_WITH_TIMEOUT(state.serverRunning() && state.serverProcess(), serverWaitMs);
            QTRY_VERIFY_WITH_TIMEOUT(backendPortAnswers(), serverWaitMs);
            ownServer = state.serverProcess()->processId();
        }

        state.restoreConfigurationBackup(archive);
        QCOMPARE(state.diagnosticsMessage(), std::optional(restoredMessage));
        QCOMPARE(state.backupOutcome(), std::optional(ondrel::BackupOutcome{restoredMessage, false}));
        verifyNoTemporaryFolderLeft();

        // The backend's files, as they were in the source (the two the application writes
        // follow the settings now in force).
        QStringList equalFiles = backupFiles;
        if (!withPreferences) {
            equalFiles.removeAll(QStringLiteral("fassino-config.json"));
            equalFiles.removeAll(QStringLiteral("web-theme.json"));
        }
        for (const QString &name : equalFiles)
            QVERIFY2(readFile(backend + u'/' + name) == readFile(sourceBackend + u'/' + name), qPrintable(name));
        for (const QString &name : secretFiles)
            QCOMPARE(modeOf(backend + u'/' + name), ownerOnly);
        const QJsonObject config = jsonObject(backend + QStringLiteral("/fassino-config.json"));
        QCOMPARE(config.value("videoFolders").toArray(),
                 QJsonArray::fromStringList(withPreferences ? sourceSettings.movieFolders : ownSettings.movieFolders));

        const Settings expected = withPreferences ? sourceSettings : ownSettings;
        QCOMPARE(Settings::of(state), expected);
        state.userDefaults().sync();
        QCOMPARE(Settings::stored(), expected);
        QCOMPARE(state.activeVeskThemeID(), withPreferences ? QStringLiteral("moss") : QString());
        QCOMPARE(SettingsStore().string(keys::activeThemeID), withPreferences ? std::optional(QStringLiteral("moss")) : std::nullopt);
        QCOMPARE(SettingsStore().data(keys::importedThemes),
                 withPreferences ? std::optional(importedThemes) : std::nullopt);
        QCOMPARE(state.importedVeskThemes().size(), withPreferences ? 1 : 0);

        QTRY_COMPARE_WITH_TIMEOUT(state.backendStatusText(), runningText, serverWaitMs);
        // A server of its own, not the one that was asked to stop.
        QTRY_VERIFY_WITH_TIMEOUT(state.serverProcess() && state.serverProcess()->state() == QProcess::Running
                                     && state.serverProcess()->processId() != ownServer,
                                 serverWaitMs);
        QTRY_COMPARE_WITH_TIMEOUT(state.viewerAccounts(), (Accounts{{"ann", true}, {"bo", false}}), serverWaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(state.adminConfigured(), serverWaitMs);
        state.stopServer();
        QTRY_VERIFY_WITH_TIMEOUT(!backendPortAnswers(), serverWaitMs);
    }

    // Refused archives change nothing: not the server, not a file, not a setting, and leave
    // nothing outside the folder they were unpacked into.
    void refusedArchives_data()
    {
        QTest::addColumn<QString>("form");        // "zip", "tar", "tar.gz" or "bytes"
        QTest::addColumn<QJsonArray>("entries");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("message");

        const QString inside = folderName + u'/';
        const QJsonObject auth = textEntry(inside + QStringLiteral("fassino-auth.json"), QStringLiteral("{}"));
        const QString bait = m_bait + QStringLiteral("/fassino-auth.json");
        constexpr qint64 nearlyWholeEntry = BackupArchive::maximumEntrySize - 1024 * 1024;
        QJsonArray everyName{QJsonObject{{"name", inside}}, manifestEntry(),
                             textEntry(inside + QStringLiteral("preferences.json"), QStringLiteral("{}"))};
        for (const QString &name : backupFiles)
            everyName.append(textEntry(inside + name, QStringLiteral("{}")));

        QTest::newRow("not a ZIP") << "bytes" << QJsonArray() << QByteArray("just some notes\n") << unreadable;
        // A general archive reader would take this list as an archive and copy the named file.
        QTest::newRow("a file list naming files elsewhere")
            << "bytes" << QJsonArray()
            << QByteArray("#mtree\nOndrel\\040Backup/manifest.json type=file contents=/etc/hostname\n") << unreadable;
        QTest::newRow("a damaged ZIP") << "bytes" << QJsonArray() << QByteArray("PK\x03\x04 and then nothing useful")
                                       << unreadable;
        QTest::newRow("a tar.gz of a backup folder") << "tar.gz" << QJsonArray{manifestEntry(), auth} << QByteArray()
                                                     << unreadable;
        QTest::newRow("a tar whose first bytes are PK")
            << "tar" << QJsonArray{textEntry(QStringLiteral("PK"), "x"), manifestEntry(), auth} << QByteArray()
            << unreadable;
        QTest::newRow("a tar whose first bytes are a ZIP entry's signature")
            << "tar" << QJsonArray{textEntry(QStringLiteral("PK\x03\x04") + QString(40, u'x'), "x"), manifestEntry(), auth}
            << QByteArray() << unreadable;
        QTest::newRow("an empty ZIP") << "zip" << QJsonArray() << QByteArray() << notABackup;
        QTest::newRow("a ZIP of something else")
            << "zip" << QJsonArray{textEntry(QStringLiteral("Holiday/beach.txt"), QStringLiteral("sand"))} << QByteArray()
            << notABackup;
        QTest::newRow("ZIP without the manifest")
            << "zip" << QJsonArray{auth, textEntry(inside + QStringLiteral("preferences.json"), QStringLiteral("{}"))}
            << QByteArray() << notABackup;
        QTest::newRow("manifest in another folder")
            << "zip" << QJsonArray{textEntry(QStringLiteral("Backup/manifest.json"), QStringLiteral("{}"))} << QByteArray()
            << notABackup;
        QTest::newRow("an entry beside the folder")
            << "zip" << QJsonArray{manifestEntry(), auth, textEntry(QStringLiteral("notes.txt"), QStringLiteral("x"))}
            << QByteArray() << notABackup;
        QTest::newRow("a name a backup does not hold, inside the folder")
            << "zip" << QJsonArray{manifestEntry(), auth, textEntry(inside + QStringLiteral("fassino-auth.json.bak"), "{}")}
            << QByteArray() << notABackup;
        QTest::newRow("a name a backup does not hold, in a folder inside")
            << "zip" << QJsonArray{manifestEntry(), textEntry(inside + QStringLiteral("Backend/fassino-auth.json"), "{}")}
            << QByteArray() << notABackup;
        QTest::newRow("\"../\" in a name")
            << "zip" << QJsonArray{manifestEntry(), textEntry(inside + QStringLiteral("../fassino-auth.json"), "{}")}
            << QByteArray() << notABackup;
        QTest::newRow("an absolute name")
            << "zip" << QJsonArray{manifestEntry(), textEntry(u'/' + inside + QStringLiteral("fassino-auth.json"), "{}")}
            << QByteArray() << notABackup;
        QTest::newRow("a name twice")
            << "zip" << QJsonArray{manifestEntry(), auth, textEntry(inside + QStringLiteral("fassino-auth.json"), "{\"x\": 1}")}
            << QByteArray() << unreadable;
        QTest::newRow("too many entries")
            << "zip" << (QJsonArray(everyName) << QJsonObject{{"name", inside + QStringLiteral("web-theme.json")},
                                                              {"text", "{}"}, {"copies", 5000}})
            << QByteArray() << unreadable;
        QTest::newRow("a link entry")
            << "zip" << QJsonArray{manifestEntry(), QJsonObject{{"name", inside + QStringLiteral("fassino-auth.json")}, {"link", bait}}}
            << QByteArray() << unreadable;
        QTest::newRow("the folder as a link, then a file through it")
            << "zip" << QJsonArray{QJsonObject{{"name", folderName}, {"link", m_bait}}, manifestEntry(), auth}
            << QByteArray() << unreadable;
        QTest::newRow("the folder as a file") << "zip" << QJsonArray{textEntry(folderName, "x"), manifestEntry()}
                                              << QByteArray() << unreadable;
        QTest::newRow("an oversized entry")
            << "zip"
            << QJsonArray{manifestEntry(), QJsonObject{{"name", inside + QStringLiteral("web-user-state.json")},
                                                       {"zeros", BackupArchive::maximumEntrySize + 1}}}
            << QByteArray() << unreadable;
        // Each file within its own bound, together over the total.
        QJsonArray tooManyBytes{manifestEntry()};
        for (const QString &name : backupFiles.mid(0, int(BackupArchive::maximumTotalSize / nearlyWholeEntry) + 1))
            tooManyBytes.append(QJsonObject{{"name", inside + name}, {"zeros", nearlyWholeEntry}});
        QTest::newRow("too many bytes together") << "zip" << tooManyBytes << QByteArray() << unreadable;
        QTest::newRow("a folder in place of a backend file")
            << "zip"
            << QJsonArray{manifestEntry(), QJsonObject{{"name", inside + QStringLiteral("fassino-auth.json/")}},
                          textEntry(inside + QStringLiteral("fassino-auth.json/x"), "{}")}
            << QByteArray() << unreadable;
    }

    void refusedArchives()
    {
        QFETCH(QString, form);
        QFETCH(QJsonArray, entries);
        QFETCH(QByteArray, bytes);
        QFETCH(QString, message);
        const QString archive = freshPath(QStringLiteral("archive"));
        if (form == u"bytes")
            writeFile(archive, bytes);
        else
            writeArchive(archive, form, entries);
        const QString backend = useFreshDataFolder();
        writeCurrentBackendFiles(backend);

        AppState state(nullptr, AppState::Startup::manual);
        const Settings settings{{QStringLiteral("/srv/movies")}, {}, true, true, true, false, QStringLiteral("original"), 90, false};
        settings.applyTo(state);
        AppStateTestAccess::publish(state.serverRunning, true);
        AppStateTestAccess::publish(state.backendStatusText, QStringLiteral("Running • 3 movies"));
        state.userDefaults().sync();
        const QByteArray settingsFile = readFile(Paths::settingsFile());
        const auto files = snapshot(backend);

        state.restoreConfigurationBackup(archive);
        QCOMPARE(state.diagnosticsMessage().value_or(QString()), message);
        QCOMPARE(state.backupOutcome(), std::optional(ondrel::BackupOutcome{message, true}));
        QVERIFY(state.serverRunning());
        QCOMPARE(state.backendStatusText(), QStringLiteral("Running • 3 movies"));
        QCOMPARE(snapshot(backend), files);
        QCOMPARE(Settings::of(state), settings);
        state.userDefaults().sync();
        QCOMPARE(readFile(Paths::settingsFile()), settingsFile);
        verifyNoTemporaryFolderLeft();
        QVERIFY(!QFileInfo::exists(m_temporary + QStringLiteral("/fassino-auth.json")));
        QCOMPARE(QDir(m_bait).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());
    }

    // The settings in "preferences.json" are taken as found, each only with its own JSON type.
    void restoreReadsPreferences_data()
    {
        QTest::addColumn<QByteArray>("preferences");
        QTest::addColumn<Settings>("expected");
        QTest::addColumn<QString>("themeID");  // the active theme afterwards; empty: none stored

        const Settings own = ownSettingsWithoutServer();
        Settings unknownQuality = own;
        unknownQuality.remoteStreamingQuality = QStringLiteral("ultra");
        Settings otherBuffer = own;
        otherBuffer.bufferSeconds = 45;
        Settings switched = own;
        switched.localAccessEnabled = false;
        switched.keepAwake = false;
        switched.scheduledRefresh = true;
        switched.externalFolder = QStringLiteral("/mnt/usb");

        QTest::newRow("keys of the wrong type are skipped")
            << QByteArray(R"({"movieFolders": ["/srv/a", 3], "externalFolder": false, "localAccessEnabled": "false",
                             "startServerAtLaunch": 0, "keepMacAwake": null, "webFollowsVeskTheme": "true",
                             "activeThemeID": 7, "remoteStreamingQuality": ["low"],
                             "streamingStartupBufferSeconds": "60", "scheduledLibraryRefresh": "yes",
                             "importedThemesBase64": 12})")
            << own << "moss";
        QTest::newRow("buffer seconds with a fraction are skipped")
            << QByteArray(R"({"streamingStartupBufferSeconds": 60.5})") << own << "moss";
        QTest::newRow("an unknown quality is kept") << QByteArray(R"({"remoteStreamingQuality": "ultra"})")
                                                    << unknownQuality << "moss";
        QTest::newRow("buffer seconds none of the choices are kept")
            << QByteArray(R"({"streamingStartupBufferSeconds": 45})") << otherBuffer << "moss";
        QTest::newRow("an empty theme id clears the stored one") << QByteArray(R"({"activeThemeID": ""})") << own << "";
        QTest::newRow("another theme id is taken as found")
            << QByteArray(R"({"activeThemeID": "gone"})") << own << "gone";
        QTest::newRow("bad Base64 is skipped") << QByteArray(R"({"importedThemesBase64": "not*base64!"})") << own
                                               << "moss";
        QTest::newRow("keys of the right type are taken")
            << QByteArray(R"({"localAccessEnabled": false, "keepMacAwake": false, "scheduledLibraryRefresh": true,
                             "externalFolder": "/mnt/usb"})")
            << switched << "moss";
        QTest::newRow("not an object") << QByteArray(R"([{"remoteStreamingQuality": "low"}])") << own << "moss";
        QTest::newRow("not JSON") << QByteArray(R"({"remoteStreamingQuality": "low")") << own << "moss";
    }

    void restoreReadsPreferences()
    {
        QFETCH(QByteArray, preferences);
        QFETCH(Settings, expected);
        QFETCH(QString, themeID);
        const QString archive = freshPath(QStringLiteral("backup.zip"));
        writeArchive(archive, QStringLiteral("zip"),
                     {manifestEntry(), textEntry(folderName + QStringLiteral("/preferences.json"), QString::fromUtf8(preferences))});
        useFreshDataFolder();

        AppState state(nullptr, AppState::Startup::manual);
        ownSettingsWithoutServer().applyTo(state);
        state.importVeskTheme(themePack(m_root.path()));
        QCOMPARE(state.activeVeskThemeID(), QStringLiteral("moss"));
        const QByteArray importedThemes = state.userDefaults().data(keys::importedThemes).value();

        state.restoreConfigurationBackup(archive);
        QCOMPARE(state.backupOutcome(), std::optional(ondrel::BackupOutcome{restoredMessage, false}));
        QCOMPARE(Settings::of(state), expected);
        state.userDefaults().sync();
        QCOMPARE(Settings::stored(), expected);
        QCOMPARE(state.activeVeskThemeID(), themeID);
        QCOMPARE(SettingsStore().string(keys::activeThemeID), themeID.isEmpty() ? std::nullopt : std::optional(themeID));
        QCOMPARE(SettingsStore().data(keys::importedThemes), std::optional(importedThemes));
        QCOMPARE(state.importedVeskThemes().size(), 1);
        // The configuration file follows the settings as restored.
        const QJsonObject config = jsonObject(AppState::backendFolderURL(QStringLiteral("Backend")) + QStringLiteral("/fassino-config.json"));
        QCOMPARE(config.value("streamingRemoteQuality"), QJsonValue(expected.remoteStreamingQuality));
        QCOMPARE(config.value("transcodeStartupBufferSeconds"), QJsonValue(expected.bufferSeconds));
        verifyNoTemporaryFolderLeft();
    }

    // A restored configuration file keeps only the keys the file defines: not an address to send
    // the DuckDNS token to, not a switch meant for tests, not a key nobody reads.
    void restoredConfigurationKeepsOnlyItsKeys()
    {
        const QString archive = freshPath(QStringLiteral("backup.zip"));
        const QJsonObject hostile{{"duckDNSUpdateURL", "http://127.0.0.1:9/collect"},
                                  {"gatewayLoopbackTest", true},
                                  {"skipNameLookup", true},
                                  {"somethingElse", 1},
                                  {"duckDNSDomain", "kept-name"},
                                  {"publicIPLookupURL", "https://127.0.0.1:9/ip"},
                                  {"videoFolders", QJsonArray{"/srv/restored"}}};
        writeArchive(archive, QStringLiteral("zip"),
                     {manifestEntry(), textEntry(folderName + QStringLiteral("/fassino-config.json"),
                                                 QString::fromUtf8(QJsonDocument(hostile).toJson()))});
        const QString backend = useFreshDataFolder();
        writeCurrentBackendFiles(backend);

        AppState state(nullptr, AppState::Startup::manual);
        const Settings own = ownSettingsWithoutServer();
        own.applyTo(state);
        state.restoreConfigurationBackup(archive);
        QCOMPARE(state.backupOutcome(), std::optional(ondrel::BackupOutcome{restoredMessage, false}));

        const QJsonObject config = jsonObject(backend + QStringLiteral("/fassino-config.json"));
        QCOMPARE(config.keys(), (QStringList{"bindAddress", "duckDNSDomain", "externalFolder", "externalSources",
                                             "publicIPLookupURL", "streamingLocalQuality", "streamingRemoteQuality",
                                             "transcodeStartupBufferSeconds", "videoFolders"}));
        QCOMPARE(config.value("duckDNSDomain"), QJsonValue("kept-name"));
        QCOMPARE(config.value("publicIPLookupURL"), QJsonValue("https://127.0.0.1:9/ip"));
        QCOMPARE(config.value("videoFolders"), QJsonValue(QJsonArray::fromStringList(own.movieFolders)));
        verifyNoTemporaryFolderLeft();
    }

    // A copy that fails part-way stops the restore: the files before it are the backup's, whole;
    // it and the files after it are still the current ones; no temporary file is left.
    void copyFailingPartWay_data()
    {
        QTest::addColumn<QString>("obstacle");
        QTest::addColumn<int>("failing");  // position in the backup file set

        QTest::newRow("a folder where the fourth file goes") << "folder" << 3;
        QTest::newRow("the disk fills while the fifth file is written") << "full disk" << 4;
    }

    void copyFailingPartWay()
    {
        QFETCH(QString, obstacle);
        QFETCH(int, failing);
        constexpr int fillLimit = 1 << 20;
        QJsonArray entries{manifestEntry(),
                           textEntry(folderName + QStringLiteral("/preferences.json"),
                                     QStringLiteral("{\"remoteStreamingQuality\": \"low\"}"))};
        QMap<QString, QByteArray> restored;
        for (const QString &name : backupFiles) {
            // The fifth file is larger than what the full disk takes.
            const int times = name == backupFiles.at(4) ? fillLimit / 4 : 3;
            restored.insert(name, QStringLiteral("restored").repeated(times).toUtf8());
            entries.append(textEntry(folderName + u'/' + name, QStringLiteral("restored"), times));
        }
        const QString archive = freshPath(QStringLiteral("backup.zip"));
        writeArchive(archive, QStringLiteral("zip"), entries);
        const QString backend = useFreshDataFolder();
        writeCurrentBackendFiles(backend);
        const QString failingName = backupFiles.at(failing);
        if (obstacle == u"folder") {
            QVERIFY(QFile::remove(backend + u'/' + failingName));
            writeFile(backend + u'/' + failingName + QStringLiteral("/kept"), "kept");
        }
        const auto before = snapshot(backend);

        std::unique_ptr<FileSizeLimit> fullDisk;  // outlives the state, which reports to it
        AppState state(nullptr, AppState::Startup::manual);
        AppStateTestAccess::publish(state.serverRunning, true);
        AppStateTestAccess::publish(state.backendStatusText, QStringLiteral("Running • 3 movies"));
        if (obstacle == u"full disk") {
            // The disk fills once the archive is unpacked and checked and the server stopped.
            connect(&state, &AppState::changed, this, [&] {
                if (!fullDisk && state.backendStatusText() == u"Stopped")
                    fullDisk = std::make_unique<FileSizeLimit>(fillLimit);
            });
        }
        state.restoreConfigurationBackup(archive);
        fullDisk.reset();
        const QString line = state.diagnosticsMessage().value_or(QString());
        QVERIFY2(line.startsWith(QStringLiteral("Restore failed: Could not copy “%1”: ").arg(failingName)), qPrintable(line));
        // Stopped before the copies, and left stopped.
        QCOMPARE(state.backendStatusText(), QStringLiteral("Stopped"));
        QVERIFY(!state.serverRunning());
        QCOMPARE(state.remoteStreamingQuality(), QStringLiteral("auto"));

        auto expected = before;
        for (int i = 0; i < failing; ++i) {
            const QString &name = backupFiles.at(i);
            // The configuration file keeps only its own keys; this one has none.
            expected[name].first = name == u"fassino-config.json"
                                       ? ondrel::formats::keepDefinedBackendConfigKeys(restored.value(name))
                                       : restored.value(name);
            expected[name].second = int(QFileInfo(backend + u'/' + name).permissions());
        }
        QCOMPARE(snapshot(backend), expected);
        for (const QString &name : secretFiles)
            QCOMPARE(modeOf(backend + u'/' + name), ownerOnly);
        verifyNoTemporaryFolderLeft();
    }
};

ONDREL_TEST_MAIN(TestConfigurationBackup)
#include "tst_ConfigurationBackup.moc"
