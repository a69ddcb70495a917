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

// The backend's files a backup carries, in order.
const QStringList backupFiles = {
    QStringLiteral("fassino-config.json"),     QStringLiteral("fassino-auth.json"),
    QStringLiteral("fassino-secrets.json"),    QStringLiteral("metadata-overrides.json"),
    QStringLiteral("web-user-state.json"),     QStringLiteral("web-theme.json"),
    QStringLiteral("session-revocations.json"),
};
const QStringList secretFiles = {QStringLiteral("fassino-auth.json"), QStringLiteral("fassino-secrets.json")};

// Writes archives with names and kinds bsdtar would never write: each entry is
// {"name", and "text" (repeated "times"), "zeros" (a count), "link" (a target) or nothing (a folder)}.
const QByteArray archiveWriter = R"(
import io, json, sys, tarfile, zipfile
path, form, entries = sys.argv[1], sys.argv[2], json.loads(sys.argv[3])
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
    with tarfile.open(path, "w:gz") as archive:
        for entry in entries:
            data = content(entry)
            info = tarfile.TarInfo(entry["name"])
            info.size = len(data)
            archive.addfile(info, io.BytesIO(data))
)";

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
    const auto listing = ondrel::platform::runTool(QStringLiteral("/usr/bin/bsdtar"), {QStringLiteral("-tf"), archive});
    QStringList names = listing.output.split(u'\n', Qt::SkipEmptyParts);
    names.sort();
    return names;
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
        QDir().mkpath(unpacked);
        QCOMPARE(ondrel::platform::runTool(QStringLiteral("/usr/bin/bsdtar"),
                                           {QStringLiteral("-xf"), destination, QStringLiteral("-C"), unpacked})
                     .status,
                 0);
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

    // Export from one installation, restore into another; the server comes back with the
    // accounts of the first.
    void restoreRoundTrip_data()
    {
        QTest::addColumn<bool>("withPreferences");

        QTest::newRow("whole backup") << true;
        QTest::newRow("backup without preferences.json") << false;
    }

    void restoreRoundTrip()
    {
        QFETCH(bool, withPreferences);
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
            const QString unpacked = freshPath(QStringLiteral("unpacked"));
            QDir().mkpath(unpacked);
            ondrel::platform::runTool(QStringLiteral("/usr/bin/bsdtar"),
                                      {QStringLiteral("-xf"), archive, QStringLiteral("-C"), unpacked});
            QVERIFY(QFile::remove(unpacked + u'/' + folderName + QStringLiteral("/preferences.json")));
            archive = unpacked + QStringLiteral(".zip");
            ondrel::platform::runTool(QStringLiteral("/usr/bin/bsdtar"), {QStringLiteral("--format"), QStringLiteral("zip"),
                                                                          QStringLiteral("-cf"), archive, QStringLiteral("-C"),
                                                                          unpacked, folderName});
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

        state.restoreConfigurationBackup(archive);
        QCOMPARE(state.diagnosticsMessage(),
                 std::optional(QStringLiteral("Configuration restored. Ondrel is restarting with the restored settings.")));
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
        QTRY_COMPARE_WITH_TIMEOUT(state.viewerAccounts(), (Accounts{{"ann", true}, {"bo", false}}), serverWaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(state.adminConfigured(), serverWaitMs);
        state.stopServer();
        QTRY_VERIFY_WITH_TIMEOUT(!backendPortAnswers(), serverWaitMs);
    }

    // Refused archives change nothing: not the server, not a file, not a setting.
    void refusedArchives_data()
    {
        QTest::addColumn<QString>("form");        // "zip", "tar.gz" or "bytes"
        QTest::addColumn<QJsonArray>("entries");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("message");

        const QString inside = folderName + u'/';
        const QJsonObject auth = textEntry(inside + QStringLiteral("fassino-auth.json"), QStringLiteral("{}"));

        QTest::newRow("not a ZIP") << "bytes" << QJsonArray() << QByteArray("just some notes\n") << unreadable;
        // bsdtar would take this list as an archive and copy the named file.
        QTest::newRow("a file list naming files elsewhere")
            << "bytes" << QJsonArray()
            << QByteArray("#mtree\nOndrel\\040Backup/manifest.json type=file contents=/etc/hostname\n") << unreadable;
        QTest::newRow("a damaged ZIP") << "bytes" << QJsonArray() << QByteArray("PK\x03\x04 and then nothing useful")
                                       << unreadable;
        QTest::newRow("a tar.gz of a backup folder") << "tar.gz" << QJsonArray{manifestEntry(), auth} << QByteArray()
                                                     << unreadable;
        QTest::newRow("ZIP without the manifest")
            << "zip" << QJsonArray{auth, textEntry(inside + QStringLiteral("preferences.json"), QStringLiteral("{}"))}
            << QByteArray() << QStringLiteral("Restore failed: This is not a Ondrel backup.");
        QTest::newRow("manifest in another folder")
            << "zip" << QJsonArray{textEntry(QStringLiteral("Backup/manifest.json"), QStringLiteral("{}"))} << QByteArray()
            << unreadable;
        QTest::newRow("an entry beside the folder")
            << "zip" << QJsonArray{manifestEntry(), auth, textEntry(QStringLiteral("notes.txt"), QStringLiteral("x"))}
            << QByteArray() << unreadable;
        QTest::newRow("a link entry")
            << "zip"
            << QJsonArray{manifestEntry(),
                          QJsonObject{{"name", inside + QStringLiteral("fassino-auth.json")}, {"link", "/etc/passwd"}}}
            << QByteArray() << unreadable;
        QTest::newRow("\"../\" in a name")
            << "zip" << QJsonArray{manifestEntry(), textEntry(inside + QStringLiteral("../fassino-auth.json"), "{}")}
            << QByteArray() << unreadable;
        QTest::newRow("an absolute name")
            << "zip" << QJsonArray{manifestEntry(), textEntry(u'/' + inside + QStringLiteral("fassino-auth.json"), "{}")}
            << QByteArray() << unreadable;
        QTest::newRow("an oversized entry")
            << "zip"
            << QJsonArray{manifestEntry(), QJsonObject{{"name", inside + QStringLiteral("web-user-state.json")},
                                                       {"zeros", BackupArchive::maximumEntrySize + 1}}}
            << QByteArray() << unreadable;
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
        QCOMPARE(state.diagnosticsMessage(), std::optional(message));
        QVERIFY(state.serverRunning());
        QCOMPARE(state.backendStatusText(), QStringLiteral("Running • 3 movies"));
        QCOMPARE(snapshot(backend), files);
        QCOMPARE(Settings::of(state), settings);
        state.userDefaults().sync();
        QCOMPARE(readFile(Paths::settingsFile()), settingsFile);
        verifyNoTemporaryFolderLeft();
        QVERIFY(!QFileInfo::exists(m_temporary + QStringLiteral("/fassino-auth.json")));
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
            expected[name].first = restored.value(name);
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
