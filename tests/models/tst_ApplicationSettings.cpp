/*
 * Runs the settings setters of AppState against real files and checks both the published property
 * and what reached the disk. Before each row init switches to a new data folder and empties the
 * settings; the test then prepares the disk, builds a state, calls the setter and reads the files
 * back. Many tests plant the opposite or a stale value first, so that a setter that does nothing
 * is caught. Backend commands go to a shell script standing in for Python, or to the real script
 * in one test, and their replies are awaited through diagnosticsMessage. The autostart entry is
 * prepared separately by prepareAutostart.
 */
#include "models/AppState.h"
#include "models/SettingsKeys.h"
#include "platform/LoginItem.h"
#include "platform/Paths.h"
#include "support/AppStateTestAccess.h"
#include "support/TestEnvironment.h"
#include "support/TestHelpers.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>

using ondrel::AppState;
using ondrel::AppStateTestAccess;
using ondrel::platform::LoginItem;
using ondrel::platform::Paths;
using ondrel::test::readFile;
using ondrel::test::storeSettings;
using ondrel::test::writeFile;
namespace keys = ondrel::keys;

namespace {

// Upper limit in milliseconds for a backend command's reply. The waits end as soon as the message
// appears, so a passing run does not take this long.
constexpr int commandWaitMs = 20'000;

const QString launchOn = QStringLiteral("Ondrel will launch when you sign in.");
const QString launchOff = QStringLiteral("Launch at login disabled.");
// A prefix: the cause follows it, so failures are matched with startsWith, while the other lines
// are compared whole.
const QString launchFailure = QStringLiteral("Could not change Launch at Login: ");
const QString maintenanceUpdated = QStringLiteral("Maintenance mode updated.");
const QString maintenanceRefused = QStringLiteral("Could not update maintenance mode.");

// A configuration the backend left behind: a key of its own and streaming values no setter writes.
const QByteArray staleConfig =
    R"({"serverPort": 8000, "streamingLocalQuality": "stale", "streamingRemoteQuality": "stale", "transcodeStartupBufferSeconds": 7})";

// Ends with a line break so that rows can append a line such as Hidden=true and still be inside
// the same group.
const QByteArray registeredEntry = "[Desktop Entry]\nType=Application\nName=Ondrel\nExec=/usr/bin/ondrel\n";

// The settings file as JSON, read from disk after the state wrote it.
QJsonObject storedSettings(AppState &state)
{
    // Brings pending values to the file first, because the next line reads the file itself and not
    // the store.
    state.userDefaults().sync();
    return QJsonDocument::fromJson(readFile(Paths::settingsFile())).object();
}

// Gives the first line beginning with Exec=, key included, or a null string if there is none.
// Decoding as UTF-8 lets paths outside ASCII be compared as text.
QString execLine(const QByteArray &entry)
{
    for (const QByteArray &line : entry.split('\n')) {
        if (line.startsWith("Exec="))
            return QString::fromUtf8(line);
    }
    return {};
}

} // namespace

// The application's settings operations against a real data folder, settings file and autostart
// folder in a temporary tree.
class TestApplicationSettings : public QObject {
    Q_OBJECT

    QTemporaryDir m_root;
    // Numbers the data folders, data-1, data-2 and so on, so that a configuration or request log
    // from one row is not seen by the next.
    int m_round = 0;

    // These paths are worked out on each call, because init moves the data folder between rows; a
    // stored path would point to an earlier round.
    QString data() const { return Paths::dataFolder(); }
    QString backend() const { return data() + QStringLiteral("/Backend"); }
    QString configPath() const { return backend() + QStringLiteral("/fassino-config.json"); }
    QJsonObject config() const { return QJsonDocument::fromJson(readFile(configPath())).object(); }
    // The parent folder of the entry, taken from LoginItem so that the tests prepare the same
    // place the code under test uses.
    static QString autostartFolder() { return QFileInfo(LoginItem::entryPath()).path(); }

    // A private Python that records each request and answers every command with this reply.
    void useStandInReplying(const QByteArray &reply)
    {
        const QString python = data() + QStringLiteral("/Runtime/python/bin/python3");
        QDir().mkpath(backend());
        // The script appends its input to requests.txt in its working directory and adds a line
        // break to end the request. The reply sits inside single quotes in the script, so it must
        // not contain one itself; printf with %s prints backslashes and percent signs unchanged.
        writeFile(python, "#!/bin/sh\ncat >>requests.txt\necho >>requests.txt\nprintf '%s' '" + reply + "'\n");
        // Without the execute permission the script could not be started as a program.
        QFile::setPermissions(python, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    // Removes whatever stands at the path: a file, a link or a folder.
    static void clearPath(const QString &path)
    {
        const QFileInfo info(path);
        // isDir follows links, so a link to a folder needs the second check. It then goes to
        // QFile::remove, which deletes the link and leaves the target's contents alone.
        if (info.isDir() && !info.isSymLink())
            QDir(path).removeRecursively();
        else
            QFile::remove(path);
    }

    // The autostart folder as a case wants it before the operation.
    static void prepareAutostart(const QString &before)
    {
        // Both paths are cleared because an earlier row may have left a file where the folder
        // belongs, or a folder where the entry belongs.
        clearPath(LoginItem::entryPath());
        clearPath(autostartFolder());
        if (before == u"no folder")
            return;
        if (before == u"folder is a file") {
            // With a plain file at this path the folder cannot be created, which forces the
            // failure branch of registering.
            writeFile(autostartFolder(), "not a folder");
            return;
        }
        QVERIFY(QDir().mkpath(autostartFolder()));
        // The names are matched one by one, and whatever is left over must be "none", so a
        // misspelt row name fails instead of passing as an empty folder. For "entry is a folder" a
        // file is written below the entry's path, which makes the entry a folder that is not
        // empty.
        if (before == u"registered")
            writeFile(LoginItem::entryPath(), registeredEntry);
        else if (before == u"hidden")
            writeFile(LoginItem::entryPath(), registeredEntry + "Hidden=true\n");
        else if (before == u"entry is a folder")
            writeFile(LoginItem::entryPath() + QStringLiteral("/in-the-way"), "x");
        else
            QCOMPARE(before, QStringLiteral("none"));
    }

    // desktop-file-validate's complaints about the entry at that path; empty when it is valid.
    static QString validatorComplaints(const QString &path)
    {
        // A missing validator is returned as a complaint, so the calling test fails with the
        // reason instead of passing unchecked.
        const QString validator = QStandardPaths::findExecutable(QStringLiteral("desktop-file-validate"));
        if (validator.isEmpty())
            return QStringLiteral("desktop-file-validate is not installed (scripts/deps test installs it)");
        QProcess process;
        // Joins error output to normal output, so that one read below collects both.
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start(validator, {path});
        // False also when the program could not be started, not just after 30 seconds.
        if (!process.waitForFinished(30'000))
            return QStringLiteral("desktop-file-validate did not finish");
        const QString output = QString::fromUtf8(process.readAll()).trimmed();
        // Output counts as a complaint even with exit code 0, so warnings are reported too. A
        // failure without output gets a fixed text, since an empty result means valid.
        if (process.exitCode() != 0 || !output.isEmpty())
            return output.isEmpty() ? QStringLiteral("desktop-file-validate failed") : output;
        return {};
    }

private slots:
    // Qt Test calls this before each data row, not once per function, so rows of one test are
    // separated as well.
    void init()
    {
        ++m_round;
        Paths::setDataFolderOverride(m_root.filePath(QStringLiteral("data-%1/Ondrel").arg(m_round)));
        // Starts from empty settings; launchAtLogin relies on this when it checks that nothing was
        // stored.
        storeSettings({});
    }

    void cleanupTestCase()
    {
        // Removes what the last autostart row left behind. Earlier leftovers are cleared by
        // prepareAutostart at the start of the next row that uses the folder.
        clearPath(autostartFolder());
        Paths::setDataFolderOverride({});
    }

    void switchesAreStoredAsBooleans_data()
    {
        QTest::addColumn<QString>("setting");
        QTest::addColumn<bool>("value");
        // Three switches times two values give six rows. Both directions are needed, as a setter
        // that stored a constant would pass one of them.
        for (const bool value : {true, false}) {
            const char *suffix = value ? "on" : "off";
            QTest::addRow("start at launch %s", suffix) << QString(keys::startAtLaunch) << value;
            QTest::addRow("keep awake %s", suffix) << QString(keys::keepAwake) << value;
            QTest::addRow("scheduled refresh %s", suffix) << QString(keys::scheduledLibraryRefresh) << value;
        }
    }

    void switchesAreStoredAsBooleans()
    {
        QFETCH(QString, setting);
        QFETCH(bool, value);
        // The opposite is stored first, so a missing write shows.
        storeSettings({{setting, !value}});
        AppState state(nullptr, AppState::Startup::manual);

        // Starts at the wrong value, so the comparison below depends on the getter read in the
        // chosen branch.
        bool published = !value;
        // The key picks the setter and its getter; the last branch stands for the scheduled
        // refresh.
        if (setting == keys::startAtLaunch) {
            state.setStartServerAtLaunch(value);
            published = state.startServerAtLaunch();
        } else if (setting == keys::keepAwake) {
            state.setKeepMacAwakeWhileServing(value);
            published = state.keepMacAwakeWhileServing();
        } else {
            state.setScheduledLibraryRefresh(value);
            published = state.scheduledLibraryRefreshEnabled();
        }

        QCOMPARE(published, value);
        const QJsonValue stored = storedSettings(state).value(setting);
        // Checks the JSON type before the value, because toBool gives false for a number or text
        // and would let a wrongly typed "off" pass.
        QVERIFY2(stored.isBool(), qPrintable(setting));
        QCOMPARE(stored.toBool(), value);
        // None of them touches the backend's configuration.
        QVERIFY(!QFile::exists(configPath()));
    }

    // The activity is held when both conditions are true: the server runs and the switch is on.
    // The other three combinations must leave none.
    void keepAwakeFollowsTheServer_data()
    {
        QTest::addColumn<bool>("serverRunning");
        QTest::addColumn<bool>("keepAwake");
        QTest::addColumn<bool>("activityHeld");
        QTest::newRow("serving, kept awake") << true << true << true;
        QTest::newRow("serving, allowed to sleep") << true << false << false;
        QTest::newRow("stopped, kept awake") << false << true << false;
        QTest::newRow("stopped, allowed to sleep") << false << false << false;
    }

    void keepAwakeFollowsTheServer()
    {
        QFETCH(bool, serverRunning);
        QFETCH(bool, keepAwake);
        QFETCH(bool, activityHeld);
        AppState state(nullptr, AppState::Startup::manual);
        // Publishes the flag directly, so the test needs no server process.
        AppStateTestAccess::publish(state.serverRunning, serverRunning);
        // Held before when serving, so that switching it off has something to end.
        state.setKeepMacAwakeWhileServing(true);
        // In the "serving, allowed to sleep" row this call turns true into false and must end the
        // activity taken by the line above.
        state.setKeepMacAwakeWhileServing(keepAwake);
        QCOMPARE(state.hasSleepActivity(), activityHeld);
    }

    // The four known names are kept exactly; anything else in the table falls back to "auto". The
    // padded row gives "auto" and not "low", which shows that the value is not trimmed before it
    // is matched.
    void streamingQuality_data()
    {
        QTest::addColumn<QString>("requested");
        QTest::addColumn<QString>("kept");
        for (const char *quality : {"auto", "original", "medium", "low"})
            QTest::addRow("%s", quality) << QString::fromLatin1(quality) << QString::fromLatin1(quality);
        QTest::newRow("capitalised") << "Auto" << "auto";
        QTest::newRow("unknown") << "bogus" << "auto";
        QTest::newRow("empty") << "" << "auto";
        QTest::newRow("padded") << " low" << "auto";
    }

    void streamingQuality()
    {
        QFETCH(QString, requested);
        QFETCH(QString, kept);
        // The planted value differs from each expected one, so even the "auto" rows prove that
        // something was written.
        storeSettings({{keys::remoteStreamingQuality, QStringLiteral("stale")}});
        AppState state(nullptr, AppState::Startup::manual);
        // Written after the state was built, so the setter has to take keys it does not own, such
        // as serverPort, from the file as it is now.
        writeFile(configPath(), staleConfig);
        // A success leaves an earlier error as it was.
        AppStateTestAccess::publish(state.backendError, QStringLiteral("earlier"));

        state.setRemoteStreamingQuality(requested);

        QCOMPARE(state.remoteStreamingQuality(), kept);
        const QJsonValue stored = storedSettings(state).value(keys::remoteStreamingQuality);
        QVERIFY(stored.isString());
        QCOMPARE(stored.toString(), kept);
        const QJsonObject written = config();
        // One setting feeds two keys: local and remote streaming must both receive the kept value,
        // replacing "stale".
        QCOMPARE(written.value("streamingLocalQuality").toString(), kept);
        QCOMPARE(written.value("streamingRemoteQuality").toString(), kept);
        QCOMPARE(written.value("serverPort").toInt(), 8000);
        QCOMPARE(state.backendError(), std::optional<QString>(QStringLiteral("earlier")));
    }

    // Six lengths are accepted and other requests become 120. It is a fallback, not a clamp: 300
    // gives 120 rather than 240, and 0 gives 120 rather than 30.
    void startupBuffer_data()
    {
        QTest::addColumn<int>("requested");
        QTest::addColumn<int>("kept");
        for (const int seconds : {30, 60, 90, 120, 180, 240})
            QTest::addRow("%d kept", seconds) << seconds << seconds;
        QTest::newRow("45") << 45 << 120;
        QTest::newRow("0") << 0 << 120;
        QTest::newRow("negative") << -30 << 120;
        QTest::newRow("above the choices") << 300 << 120;
    }

    void startupBuffer()
    {
        QFETCH(int, requested);
        QFETCH(int, kept);
        // The planted 7 is not among the choices, so finding it afterwards would mean the setter
        // did not write.
        storeSettings({{keys::streamingStartupBufferSeconds, 7}});
        AppState state(nullptr, AppState::Startup::manual);
        writeFile(configPath(), staleConfig);

        state.setStreamingStartupBufferSeconds(requested);

        QCOMPARE(state.streamingStartupBufferSeconds(), kept);
        const QJsonValue stored = storedSettings(state).value(keys::streamingStartupBufferSeconds);
        QVERIFY(stored.isDouble());
        // A whole number (toInteger gives the fallback for anything else).
        QCOMPARE(stored.toInteger(-1), kept);
        const QJsonObject written = config();
        // The fallback of -1 makes a missing key or a value that is not a whole number fail the
        // comparison.
        QCOMPARE(written.value("transcodeStartupBufferSeconds").toInteger(-1), kept);
        QCOMPARE(written.value("serverPort").toInt(), 8000);
        // No earlier error is planted here, so the successful write must leave the error absent.
        QCOMPARE(state.backendError(), std::nullopt);
    }

    // A configuration that cannot be written leaves the value published and stored, and the
    // reason in backendError; the next write of any operation carries it.
    void unwritableConfigurationKeepsTheValue_data()
    {
        QTest::addColumn<QString>("setting");
        QTest::newRow("streaming quality") << QString(keys::remoteStreamingQuality);
        QTest::newRow("startup buffer") << QString(keys::streamingStartupBufferSeconds);
    }

    void unwritableConfigurationKeepsTheValue()
    {
        QFETCH(QString, setting);
        // The row names a settings key; this flag selects the matching setter, getter and
        // configuration key in the rest of the test.
        const bool quality = setting == keys::remoteStreamingQuality;
        AppState state(nullptr, AppState::Startup::manual);
        // A folder where the file belongs cannot be replaced by a file.
        QVERIFY(QDir().mkpath(configPath() + QStringLiteral("/in-the-way")));

        if (quality)
            state.setRemoteStreamingQuality(QStringLiteral("low"));
        else
            state.setStreamingStartupBufferSeconds(90);

        QVERIFY(state.backendError().has_value());
        QVERIFY(!state.backendError()->isEmpty());
        // The settings file is separate from the blocked configuration, so the new value must have
        // reached it despite the error.
        const QJsonValue stored = storedSettings(state).value(setting);
        if (quality) {
            QCOMPARE(state.remoteStreamingQuality(), QStringLiteral("low"));
            QCOMPARE(stored.toString(), QStringLiteral("low"));
        } else {
            QCOMPARE(state.streamingStartupBufferSeconds(), 90);
            QCOMPARE(stored.toInteger(-1), 90);
        }

        // Clears the obstacle, then writes the configuration without calling the setter again. The
        // 90 or "low" found afterwards can therefore come just from the value the state kept.
        QVERIFY(QDir(configPath()).removeRecursively());
        AppStateTestAccess::writeBackendConfig(state);
        if (quality)
            QCOMPARE(config().value("streamingRemoteQuality").toString(), QStringLiteral("low"));
        else
            QCOMPARE(config().value("transcodeStartupBufferSeconds").toInteger(-1), 90);
    }

    // The reply decides the line; the setting stays as asked whatever the reply.
    void maintenanceReplies_data()
    {
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<QByteArray>("reply");   // empty: no runtime installed
        QTest::addColumn<QString>("line");
        QTest::newRow("accepted with a message") << true << QByteArray(R"({"ok": true, "message": "Now on."})") << "Now on.";
        QTest::newRow("accepted without a message") << false << QByteArray(R"({"ok": true})") << maintenanceUpdated;
        QTest::newRow("accepted, message not text")
            << true << QByteArray(R"({"ok": true, "message": 5})") << maintenanceUpdated;
        // On a refusal the error text is shown if it is a string; otherwise the fixed refusal line
        // takes its place.
        QTest::newRow("refused with an error") << true << QByteArray(R"({"ok": false, "error": "Disk full."})") << "Disk full.";
        QTest::newRow("refused without an error") << false << QByteArray(R"({"ok": false})") << maintenanceRefused;
        QTest::newRow("refused, error not text")
            << true << QByteArray(R"({"ok": false, "error": ["no"]})") << maintenanceRefused;
        // Success needs the JSON Boolean true. The text "true" is a refusal, so its message "Now
        // on." is ignored and the fixed refusal line is shown.
        QTest::newRow("ok as text is a refusal")
            << true << QByteArray(R"({"ok": "true", "message": "Now on."})") << maintenanceRefused;
        QTest::newRow("ok as text, with an error") << true << QByteArray(R"({"ok": "true", "error": "Odd."})") << "Odd.";
        QTest::newRow("runtime not installed") << true << QByteArray() << "Ondrel runtime is not installed yet.";
    }

    void maintenanceReplies()
    {
        QFETCH(bool, enabled);
        QFETCH(QByteArray, reply);
        QFETCH(QString, line);
        if (!reply.isEmpty())
            useStandInReplying(reply);
        // Stores the opposite, so the value found after the call must have been written by the
        // setter.
        storeSettings({{keys::maintenanceMode, !enabled}});
        AppState state(nullptr, AppState::Startup::manual);

        state.setMaintenanceMode(enabled);

        // Published and stored at once, before the reply.
        QCOMPARE(state.maintenanceModeEnabled(), enabled);
        const QJsonValue stored = storedSettings(state).value(keys::maintenanceMode);
        QVERIFY(stored.isBool());
        QCOMPARE(stored.toBool(), enabled);

        // The reply arrives through the event loop, so the test keeps processing events until the
        // message is set or the limit passes.
        QTRY_VERIFY_WITH_TIMEOUT(state.diagnosticsMessage().has_value(), commandWaitMs);
        QCOMPARE(*state.diagnosticsMessage(), line);
        // Checked again after the reply: a refusal must not switch the setting back.
        QCOMPARE(state.maintenanceModeEnabled(), enabled);
        // Reads through a new store object, so the value does not come from the state's own copy.
        QCOMPARE(ondrel::platform::SettingsStore().boolValue(keys::maintenanceMode), enabled);
        if (reply.isEmpty())
            return;
        // Exactly one request, with the value as a JSON Boolean.
        const QList<QByteArray> requests = readFile(backend() + QStringLiteral("/requests.txt")).trimmed().split('\n');
        // Trimming drops the line break the script adds at the end. A second request would add a
        // further line and raise the size above 1.
        QCOMPARE(requests.size(), 1);
        // Compares whole objects, so an additional field in the request fails as well as a missing
        // one.
        QCOMPARE(QJsonDocument::fromJson(requests.first()).object(),
                 (QJsonObject{{"command", "set-maintenance"}, {"enabled", enabled}}));
        // The file is not rewritten for it.
        QVERIFY(!QFile::exists(configPath()));
    }

    // The real management script, run by Debian's Python as the private one, switches the mode in
    // the backend's own file.
    void maintenanceReachesTheBackend()
    {
        Paths::setResourcesFolderOverride(QStringLiteral(ONDREL_TEST_RESOURCES));
        // The folder has to exist before the next line, since creating a link does not create its
        // parents.
        QDir().mkpath(data() + QStringLiteral("/Runtime/python/bin"));
        QVERIFY(QFile::link(QStringLiteral("/usr/bin/python3"), AppStateTestAccess::pythonPath()));
        AppState state(nullptr, AppState::Startup::manual);
        // Copies the bundled backend into the data folder; the command needs its management script
        // there.
        AppStateTestAccess::prepareBackend(state);

        const QList<std::pair<bool, QString>> steps{
            {true, QStringLiteral("Maintenance mode is on: viewers see a maintenance notice.")},
            {false, QStringLiteral("Maintenance mode is off.")},
        };
        for (const auto &[enabled, line] : steps) {
            // Clears the previous line. Without this the wait in the second step would end at once
            // on the message of the first.
            AppStateTestAccess::publish(state.diagnosticsMessage, std::nullopt);
            state.setMaintenanceMode(enabled);
            QTRY_VERIFY_WITH_TIMEOUT(state.diagnosticsMessage().has_value(), commandWaitMs);
            QCOMPARE(*state.diagnosticsMessage(), line);
            const QJsonObject mode =
                QJsonDocument::fromJson(readFile(backend() + QStringLiteral("/maintenance.json"))).object();
            // Compares JSON values, so a number or text in place of the Boolean would fail.
            QCOMPARE(mode.value("enabled"), QJsonValue(enabled));
        }
        // cleanupTestCase resets just the data folder, so the resources override is undone here.
        Paths::setResourcesFolderOverride({});
    }

    // Switching on must repair a missing folder and a hidden entry, and repeating it is harmless.
    // Switching off an absent entry counts as success. Failure is expected where a file or folder
    // blocks the path, and the property then reads false.
    void launchAtLogin_data()
    {
        QTest::addColumn<QString>("before");
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<QString>("line");        // expected start
        QTest::addColumn<bool>("registered");     // the property afterwards, as read from disk
        QTest::newRow("on") << "none" << true << launchOn << true;
        QTest::newRow("on, autostart folder missing") << "no folder" << true << launchOn << true;
        QTest::newRow("on over a hidden entry") << "hidden" << true << launchOn << true;
        QTest::newRow("on again") << "registered" << true << launchOn << true;
        QTest::newRow("on, autostart is a file") << "folder is a file" << true << launchFailure << false;
        QTest::newRow("on, a folder in the entry's place") << "entry is a folder" << true << launchFailure << false;
        QTest::newRow("off") << "registered" << false << launchOff << false;
        QTest::newRow("off, hidden entry") << "hidden" << false << launchOff << false;
        QTest::newRow("off, no entry") << "none" << false << launchOff << false;
        QTest::newRow("off, no autostart folder") << "no folder" << false << launchOff << false;
        QTest::newRow("off, a folder in the entry's place") << "entry is a folder" << false << launchFailure << false;
    }

    void launchAtLogin()
    {
        QFETCH(QString, before);
        QFETCH(bool, enabled);
        QFETCH(QString, line);
        QFETCH(bool, registered);
        prepareAutostart(before);
        AppState state(nullptr, AppState::Startup::manual);
        // The opposite is published first: the property must come from disk.
        AppStateTestAccess::publish(state.launchAtLoginEnabled, !registered);

        state.setLaunchAtLoginEnabled(enabled);

        QCOMPARE(state.launchAtLoginEnabled(), registered);
        // Asks LoginItem as well, so the published property and the state on disk are known to
        // agree.
        QCOMPARE(LoginItem::isRegistered(), registered);
        QVERIFY(state.diagnosticsMessage().has_value());
        const QString shown = *state.diagnosticsMessage();
        QVERIFY2(shown.startsWith(line), qPrintable(shown));
        // A failure must be longer than its prefix, that is, name a cause; a success must match
        // the line exactly.
        if (line == launchFailure)
            QVERIFY2(shown.size() > line.size(), "the failure names its cause");
        else
            QCOMPARE(shown, line);

        // Three outcomes: a valid entry, no entry, or a failure. After a failure the obstacle may
        // still stand at the path, so nothing is checked there.
        if (registered) {
            // The entry starts this very executable, and nothing of the old entry is left.
            const QByteArray entry = readFile(LoginItem::entryPath());
            QCOMPARE(execLine(entry), QStringLiteral("Exec=") + QCoreApplication::applicationFilePath());
            QVERIFY(!entry.contains("Hidden"));
            QVERIFY2(validatorComplaints(LoginItem::entryPath()).isEmpty(),
                     qPrintable(validatorComplaints(LoginItem::entryPath())));
        } else if (line != launchFailure) {
            QVERIFY(!QFileInfo::exists(LoginItem::entryPath()));
        }
        // Nothing of it goes to the settings file.
        const QJsonObject stored = storedSettings(state);
        QVERIFY2(stored.isEmpty(), QJsonDocument(stored).toJson().constData());
    }

    // Hidden=true makes an existing entry count as not registered, wherever the line stands and
    // with spaces around the equals sign. The key must match as a whole, so X-Hidden has no
    // effect.
    void launchAtLoginStatus_data()
    {
        QTest::addColumn<QByteArray>("entry");     // empty: no entry
        QTest::addColumn<bool>("registered");
        QTest::newRow("no entry") << QByteArray() << false;
        QTest::newRow("entry") << registeredEntry << true;
        QTest::newRow("hidden") << registeredEntry + "Hidden=true\n" << false;
        QTest::newRow("hidden, spaced") << registeredEntry + "Hidden = true\n" << false;
        QTest::newRow("hidden first") << QByteArray("[Desktop Entry]\nHidden=true\nName=Ondrel\n") << false;
        QTest::newRow("not hidden") << registeredEntry + "Hidden=false\n" << true;
        QTest::newRow("another key ending in Hidden") << registeredEntry + "X-Hidden=true\n" << true;
    }

    void launchAtLoginStatus()
    {
        QFETCH(QByteArray, entry);
        QFETCH(bool, registered);
        prepareAutostart(QStringLiteral("none"));
        // With an empty row the folder exists but has no entry, which must read as not registered.
        if (!entry.isEmpty())
            writeFile(LoginItem::entryPath(), entry);
        AppState state(nullptr, AppState::Startup::manual);
        AppStateTestAccess::publish(state.launchAtLoginEnabled, !registered);

        // Nothing is changed on disk by the test after this point, so the property has to flip
        // through rereading alone.
        state.refreshLaunchAtLoginStatus();

        QCOMPARE(state.launchAtLoginEnabled(), registered);
    }

    // Exec quoting of the Desktop Entry rules: reserved characters put the path in double quotes,
    // with '"', '`', '$' and '\' escaped inside them, and then every backslash is escaped again
    // as in any string value; '%' is doubled.
    void entryStartsTheExecutable_data()
    {
        QTest::addColumn<QString>("executable");
        QTest::addColumn<QString>("exec");
        QTest::newRow("plain") << "/usr/bin/ondrel" << "Exec=/usr/bin/ondrel";
        QTest::newRow("space") << "/opt/My Apps/ondrel" << "Exec=\"/opt/My Apps/ondrel\"";
        // Inside the double quotes a quote becomes backslash and quote, and then that backslash is
        // doubled. The file holds two backslashes before each quote; the C++ literal doubles them
        // once more.
        QTest::newRow("space and double quote") << "/opt/The \"Best\" Apps/ondrel"
                                                << "Exec=\"/opt/The \\\\\"Best\\\\\" Apps/ondrel\"";
        QTest::newRow("single quote") << "/home/ann/Ann's Apps/ondrel" << "Exec=\"/home/ann/Ann's Apps/ondrel\"";
        QTest::newRow("dollar") << "/opt/$HOME/ondrel" << "Exec=\"/opt/\\\\$HOME/ondrel\"";
        QTest::newRow("backtick") << "/opt/a`b/ondrel" << "Exec=\"/opt/a\\\\`b/ondrel\"";
        // One backslash becomes two by quoting and four by string escaping; the literal shows
        // eight.
        QTest::newRow("backslash") << "/opt/a\\b/ondrel" << "Exec=\"/opt/a\\\\\\\\b/ondrel\"";
        // A percent sign introduces a field code in Exec, hence the doubling. It does not call for
        // quotes by itself, unlike the space in the next row.
        QTest::newRow("percent") << "/opt/100%/ondrel" << "Exec=/opt/100%%/ondrel";
        QTest::newRow("percent and space") << "/opt/100 %/ondrel" << "Exec=\"/opt/100 %%/ondrel\"";
        QTest::newRow("semicolon and parentheses") << "/opt/a;b (x)/ondrel" << "Exec=\"/opt/a;b (x)/ondrel\"";
        // A tab is written as backslash and t with a single backslash in the file, as is the line
        // break as backslash and n. A raw line break would split the entry's line.
        QTest::newRow("tab") << "/opt/a\tb/ondrel" << "Exec=\"/opt/a\\tb/ondrel\"";
        QTest::newRow("line break") << "/opt/a\nb/ondrel" << "Exec=\"/opt/a\\nb/ondrel\"";
        QTest::newRow("not ASCII") << "/opt/Filmabend-Ü/ondrel" << "Exec=/opt/Filmabend-Ü/ondrel";
    }

    void entryStartsTheExecutable()
    {
        QFETCH(QString, executable);
        QFETCH(QString, exec);
        prepareAutostart(QStringLiteral("none"));

        // An absent value means success; otherwise it holds the error.
        QCOMPARE(LoginItem::registerExecutable(executable), std::nullopt);

        const QByteArray written = readFile(LoginItem::entryPath());
        QCOMPARE(execLine(written), exec);
        // The leading line break ties the match to the start of a line, so a key that merely ends
        // in Exec is not counted.
        QCOMPARE(written.count("\nExec="), 1);
        // Splitting into lines demands exact matches: a longer line that contains one of these
        // texts does not satisfy the check.
        for (const char *line : {"Type=Application", "Name=Ondrel", "Icon=ondrel", "Terminal=false",
                                 "X-GNOME-Autostart-enabled=true"})
            QVERIFY2(written.split('\n').contains(line), line);
        QVERIFY2(validatorComplaints(LoginItem::entryPath()).isEmpty(),
                 qPrintable(validatorComplaints(LoginItem::entryPath())));
        // What registering writes must also be accepted by the code that reads the status.
        QVERIFY(LoginItem::isRegistered());
    }
};

ONDREL_TEST_MAIN(TestApplicationSettings)
#include "tst_ApplicationSettings.moc"
