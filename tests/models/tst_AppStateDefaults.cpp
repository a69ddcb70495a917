/*
 * Checks what a new AppState takes from the stored settings and from the backend's
 * fassino-config.json. The tests put these sources in place first and construct the state
 * afterwards, because the values found at construction are what they examine. Three rules run
 * through them: a stored value of the wrong type or outside its range gives the default, an
 * external folder is taken over from the config when the settings hold none, and an unreadable
 * settings file is set aside and reported. The last test also follows the settings through a first
 * write and a second launch.
 */
#include "models/AppState.h"
#include "models/SettingsKeys.h"
#include "platform/Paths.h"
#include "support/TestEnvironment.h"
#include "support/TestHelpers.h"

#include <QSignalSpy>

using ondrel::test::storeSettings;

using ondrel::AppState;
namespace keys = ondrel::keys;

namespace {

using Values = QMap<QString, QVariant>;

// A null pointer means that there is no Backend folder at all, while a pointer to any content
// gives a folder with a config file. The old folder is removed in both cases, so a config from an
// earlier row cannot leak into the next.
void writeBackendConfig(const QByteArray *content)
{
    const QString backend = AppState::backendFolderURL(QStringLiteral("Backend"));
    QDir(backend).removeRecursively();
    if (!content)
        return;
    QDir().mkpath(backend);
    QFile file(backend + QStringLiteral("/fassino-config.json"));
    // A failure here marks the test as failed but returns from this helper alone; the calling test
    // carries on.
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(*content);
}

// A fixed instant in UTC keeps the comparisons independent of the machine's time zone.
const QDateTime someDate(QDate(2026, 11, 2), QTime(8, 30), Qt::UTC);

} // namespace

class TestAppStateDefaults : public QObject {
    Q_OBJECT

private slots:
    void emptyStoreGivesTheDefaults()
    {
        storeSettings({});
        // Needed for the externalFolder check below: a config left by another test could supply a
        // folder even though the settings are empty.
        writeBackendConfig(nullptr);
        AppState state(nullptr, AppState::Startup::manual);
        QVERIFY(state.localAccessEnabled());
        QVERIFY(state.startServerAtLaunch());
        QVERIFY(state.keepMacAwakeWhileServing());
        QVERIFY(!state.webFollowsVeskTheme());
        QVERIFY(!state.externalAccessConfirmed());
        QVERIFY(!state.scheduledLibraryRefreshEnabled());
        QVERIFY(!state.maintenanceModeEnabled());
        QCOMPARE(state.remoteStreamingQuality(), QStringLiteral("auto"));
        QCOMPARE(state.streamingStartupBufferSeconds(), 120);
        QCOMPARE(state.externalAccessConfirmedDate(), std::nullopt);
        QCOMPARE(state.lastBackupDate(), std::nullopt);
        QVERIFY(state.selectedMovieFolders().isEmpty());
        QCOMPARE(state.externalFolder(), QString());
        QCOMPARE(state.activeVeskThemeID(), QString());
        QVERIFY(state.importedVeskThemes().isEmpty());
    }

    void storedValuesAreReadByType_data()
    {
        QTest::addColumn<Values>("stored");
        QTest::addColumn<QString>("property");
        QTest::addColumn<QVariant>("expected");
        QTest::newRow("start at launch off") << Values{{keys::startAtLaunch, false}} << "startServerAtLaunch"
                                             << QVariant(false);
        // The text "false" is not a Boolean, so the default true stands. A reader that converted
        // text would give false and fail here.
        QTest::newRow("start at launch as text") << Values{{keys::startAtLaunch, "false"}} << "startServerAtLaunch"
                                                 << QVariant(true);
        // The same rule for numbers: 0 is not taken as false.
        QTest::newRow("local access as number") << Values{{keys::localAccessEnabled, 0}} << "localAccessEnabled"
                                                << QVariant(true);
        QTest::newRow("keep awake off") << Values{{keys::keepAwake, false}} << "keepMacAwakeWhileServing"
                                        << QVariant(false);
        QTest::newRow("web follows theme") << Values{{keys::webFollowsVeskTheme, true}} << "webFollowsVeskTheme"
                                           << QVariant(true);
        QTest::newRow("buffer negative") << Values{{keys::streamingStartupBufferSeconds, -5}}
                                         << "streamingStartupBufferSeconds" << QVariant(120);
        // Zero counts as invalid just like the negative value above and gives 120, not a buffer of
        // no length.
        QTest::newRow("buffer zero") << Values{{keys::streamingStartupBufferSeconds, 0}}
                                     << "streamingStartupBufferSeconds" << QVariant(120);
        QTest::newRow("buffer 45") << Values{{keys::streamingStartupBufferSeconds, 45}}
                                   << "streamingStartupBufferSeconds" << QVariant(45);
        // 1e19 is above the largest 64-bit signed integer, about 9.22e18. The value falls back to
        // 120 and is not clamped to a maximum.
        QTest::newRow("buffer beyond any integer") << Values{{keys::streamingStartupBufferSeconds, 1e19}}
                                                   << "streamingStartupBufferSeconds" << QVariant(120);
        QTest::newRow("buffer below any integer") << Values{{keys::streamingStartupBufferSeconds, -1e19}}
                                                  << "streamingStartupBufferSeconds" << QVariant(120);
        // This is 2147483648, one more than the largest 32-bit int. The qint64 cast comes before
        // the shift because 1 << 31 does not fit an int either.
        QTest::newRow("buffer beyond an int") << Values{{keys::streamingStartupBufferSeconds, qint64(1) << 31}}
                                              << "streamingStartupBufferSeconds" << QVariant(120);
        // A number stored as a double is accepted when its value is whole, so the reader may not
        // insist on an integer type.
        QTest::newRow("buffer as a whole double") << Values{{keys::streamingStartupBufferSeconds, 45.0}}
                                                  << "streamingStartupBufferSeconds" << QVariant(45);
        // The quality is not compared with a list of known names, so any text comes through
        // unchanged.
        QTest::newRow("unknown quality kept") << Values{{keys::remoteStreamingQuality, "cinema"}}
                                              << "remoteStreamingQuality" << QVariant("cinema");
        // The text looks like a date but is not parsed. The getter then holds no date, which the
        // test body turns into an invalid QVariant to match this one.
        QTest::newRow("date of the wrong type") << Values{{keys::lastBackupDate, "2026-11-02"}} << "lastBackupDate"
                                                << QVariant();
        QTest::newRow("confirmation date") << Values{{keys::externalAccessConfirmedDate, someDate}}
                                           << "externalAccessConfirmedDate" << QVariant(someDate);
        QTest::newRow("movie folders") << Values{{keys::movieFolders, QStringList{"/a", "/b"}}}
                                       << "selectedMovieFolders" << QVariant(QStringList{"/a", "/b"});
        // The numbers are not turned into "1" and "2"; the whole list is dropped.
        QTest::newRow("movie folders not strings") << Values{{keys::movieFolders, QVariantList{1, 2}}}
                                                   << "selectedMovieFolders" << QVariant(QStringList{});
        QTest::newRow("empty theme id") << Values{{keys::activeThemeID, ""}} << "activeVeskThemeID" << QVariant("");
        QTest::newRow("theme id") << Values{{keys::activeThemeID, "dusk"}} << "activeVeskThemeID" << QVariant("dusk");
        QTest::newRow("maintenance") << Values{{keys::maintenanceMode, true}} << "maintenanceModeEnabled"
                                     << QVariant(true);
    }

    void storedValuesAreReadByType()
    {
        // The alias Values matters here, because the comma in QMap<QString, QVariant> would split
        // the type into two macro arguments.
        QFETCH(Values, stored);
        QFETCH(QString, property);
        QFETCH(QVariant, expected);
        storeSettings(stored);
        writeBackendConfig(nullptr);
        AppState state(nullptr, AppState::Startup::manual);
        // Maps the property name in a row to a getter, so that one test body can compare values of
        // different types as QVariant. A row for another property needs an entry here too. The
        // lambdas refer to state and must not outlive it.
        const QHash<QString, std::function<QVariant()>> read = {
            {"startServerAtLaunch", [&] { return QVariant(state.startServerAtLaunch()); }},
            {"localAccessEnabled", [&] { return QVariant(state.localAccessEnabled()); }},
            {"keepMacAwakeWhileServing", [&] { return QVariant(state.keepMacAwakeWhileServing()); }},
            {"webFollowsVeskTheme", [&] { return QVariant(state.webFollowsVeskTheme()); }},
            {"streamingStartupBufferSeconds", [&] { return QVariant(state.streamingStartupBufferSeconds()); }},
            {"remoteStreamingQuality", [&] { return QVariant(state.remoteStreamingQuality()); }},
            {"lastBackupDate", [&] { return state.lastBackupDate() ? QVariant(*state.lastBackupDate()) : QVariant(); }},
            {"externalAccessConfirmedDate",
             [&] {
                 const auto date = state.externalAccessConfirmedDate();
                 return date ? QVariant(*date) : QVariant();
             }},
            {"selectedMovieFolders", [&] { return QVariant(state.selectedMovieFolders()); }},
            {"activeVeskThemeID", [&] { return QVariant(state.activeVeskThemeID()); }},
            {"maintenanceModeEnabled", [&] { return QVariant(state.maintenanceModeEnabled()); }},
        };
        // Looking up a missing name in this const hash gives an empty std::function, and calling
        // that throws. The check turns a misspelt row into an ordinary test failure.
        QVERIFY(read.contains(property));
        QCOMPARE(read[property](), expected);
    }

    void backupStatusTextShowsTheDate()
    {
        storeSettings({{keys::lastBackupDate, someDate}});
        AppState state(nullptr, AppState::Startup::manual);
        // The expected text comes from the app's own formatter, so the test does not depend on how
        // a locale writes dates.
        QCOMPARE(state.backupStatusText(),
                 QStringLiteral("Last backup: ") + AppState::shortDateFormatter().string(someDate));
        // The comparison above would also hold if the formatter gave an empty text; this one makes
        // sure that something follows the prefix.
        QVERIFY(state.backupStatusText().size() > QStringLiteral("Last backup: ").size());
    }

    void externalFolderAdoptedFromTheBackendConfig_data()
    {
        QTest::addColumn<QVariant>("stored"); // invalid: key absent
        QTest::addColumn<QByteArray>("config");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<bool>("storedAfterwards");
        QTest::newRow("absent key, path in config")
            << QVariant() << QByteArray(R"({"externalFolder": "/media/ext"})") << "/media/ext" << true;
        // An empty stored text is treated like an absent key, so the config's folder replaces it.
        QTest::newRow("stored empty counts as none")
            << QVariant("") << QByteArray(R"({"externalFolder": "/media/ext"})") << "/media/ext" << true;
        // The config is consulted just when nothing usable is stored: /mine stays and /media/ext
        // is ignored.
        QTest::newRow("stored value wins")
            << QVariant("/mine") << QByteArray(R"({"externalFolder": "/media/ext"})") << "/mine" << true;
        QTest::newRow("config value empty") << QVariant() << QByteArray(R"({"externalFolder": ""})") << "" << false;
        QTest::newRow("config value a number") << QVariant() << QByteArray(R"({"externalFolder": 3})") << "" << false;
        // The JSON breaks off after the key, so nothing can be read from it and nothing is stored.
        QTest::newRow("config broken") << QVariant() << QByteArray("{\"externalFolder\"") << "" << false;
    }

    void externalFolderAdoptedFromTheBackendConfig()
    {
        QFETCH(QVariant, stored);
        QFETCH(QByteArray, config);
        QFETCH(QString, expected);
        QFETCH(bool, storedAfterwards);
        storeSettings(stored.isValid() ? Values{{keys::externalFolder, stored}} : Values{});
        writeBackendConfig(&config);
        {
            // The state has a scope of its own, so it is gone before a separate store looks at the
            // settings. That shows the folder was saved and not merely held in memory.
            AppState state(nullptr, AppState::Startup::manual);
            QCOMPARE(state.externalFolder(), expected);
        }
        ondrel::platform::SettingsStore store;
        // has_value() comes first because an empty optional must not be dereferenced. An absent
        // key and an empty text both count as not stored.
        QCOMPARE(store.string(keys::externalFolder).has_value() && !store.string(keys::externalFolder)->isEmpty(),
                 storedAfterwards);
        if (storedAfterwards)
            QCOMPARE(*store.string(keys::externalFolder), expected);
    }

    void noConfigFileAdoptsNothing()
    {
        storeSettings({});
        writeBackendConfig(nullptr);
        AppState state(nullptr, AppState::Startup::manual);
        QCOMPARE(state.externalFolder(), QString());
        // Looking for a config must not create the folder as a side effect.
        QVERIFY(!QFileInfo::exists(AppState::backendFolderURL(QStringLiteral("Backend"))));
    }

    // A settings file that cannot be read gives the defaults; it is kept aside before anything
    // writes the settings, and the owner reads where it went, in the message and in the log.
    void damagedSettingsFileIsKeptAsideAndReported()
    {
        const QString settings = ondrel::platform::Paths::settingsFile();
        // Two complete entries come before the break, and both differ from the defaults. If the
        // reader salvaged them, the folder list would hold /mine and keep-awake would be off, and
        // the two checks after construction would fail.
        const QByteArray damaged("{\"OndrelMovieFolders\": [\"/mine\"], \"OndrelKeepAwake\": false, \"Ondrel");
        storeSettings({});
        ondrel::test::writeFile(settings, damaged);
        writeBackendConfig(nullptr);
        // Has to be registered before the state is constructed, since the warning is logged during
        // construction. Qt Test also fails the test if the expected warning does not appear.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral(
                                               "^Ondrel could not read its settings file and started with default "
                                               "settings\\. The damaged file was kept as .*/Ondrel\\.damaged-[0-9-]+\\.json\\.$")));
        AppState state(nullptr, AppState::Startup::manual);
        QVERIFY(state.selectedMovieFolders().isEmpty());
        QVERIFY(state.keepMacAwakeWhileServing());

        const QDir folder = QFileInfo(settings).dir();
        const QStringList aside = folder.entryList({QStringLiteral("Ondrel.damaged-*.json")}, QDir::Files);
        // Exactly one copy may exist, and its path is needed for the exact message below, because
        // the name contains digits that the test cannot know beforehand.
        QCOMPARE(aside.size(), 1);
        const QString keptAs = folder.filePath(aside.first());
        QCOMPARE(state.diagnosticsMessage(),
                 std::optional<QString>(QStringLiteral("Ondrel could not read its settings file and started with default "
                                                       "settings. The damaged file was kept as ") + keptAs + u'.'));

        // The first write makes a new file and leaves the damaged one as it was.
        state.setStartServerAtLaunch(false);
        // Pushes the change to disk, since the checks below read the file itself and a second
        // state is created while this one is still alive.
        state.userDefaults().sync();
        QCOMPARE(ondrel::test::readFile(keptAs), damaged);
        QSettings::SettingsMap written;
        QVERIFY(ondrel::platform::SettingsStore::deserialize(ondrel::test::readFile(settings), written));
        // The new file holds the one changed setting, with neither the defaults nor anything from
        // the damaged text written into it.
        QCOMPARE(written.keys(), QStringList{QString(keys::startAtLaunch)});

        // The next launch reads the new file and has nothing to report.
        AppState next(nullptr, AppState::Startup::manual);
        QCOMPARE(next.diagnosticsMessage(), std::nullopt);
        // Start at launch is on by default, so false proves that the second state read the new
        // file.
        QVERIFY(!next.startServerAtLaunch());
        // Removed so that the count of one above stays right if the same folder is used again.
        QFile::remove(keptAs);
    }
};

ONDREL_TEST_MAIN(TestAppStateDefaults)
#include "tst_AppStateDefaults.moc"
