/*
 * Opens the real settings screen in a window, works it with mouse clicks and checks what arrives
 * in the AppState, the settings, the backend's configuration file and the screen's own labels.
 * init() prepares the surroundings and the state, showSettings() then builds the window, and
 * click() and pick() act on the screen held in m_screen. File panels are answered by m_dialogs, so
 * a test sets the answer before it clicks. A theme change replaces the screen, after which
 * pointers into the old one are stale and currentScreen() has to be called before the next click.
 */
#include "design/OndrelPalette.h"
#include "design/OndrelText.h"
#include "design/OndrelSurface.h"
#include "design/PopUpPicker.h"
#include "design/SegmentedPicker.h"
#include "design/ToggleRow.h"
#include "design/VeskWoodBackground.h"
#include "models/AppState.h"
#include "models/OndrelThemeStore.h"
#include "platform/ColorScheme.h"
#include "platform/FileDialogs.h"
#include "platform/LoginItem.h"
#include "platform/Paths.h"
#include "platform/SettingsStore.h"
#include "platform/Typography.h"
#include "support/AppStateTestAccess.h"
#include "support/TestEnvironment.h"
#include "support/TestHelpers.h"
#include "support/ViewFixtures.h"
#include "views/frame/ContentView.h"
#include "views/settings/SettingsView.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QPushButton>
#include <QScrollBar>
#include <QVBoxLayout>

using namespace ondrel;
using design::OndrelPalette;
using design::ToggleRow;
using platform::ColorScheme;
using platform::Paths;

namespace {

// Answers the panels as the owner would, and notes how they were asked.
struct AnsweringDialogs : platform::FileDialogs {
    // Empty plays a cancelled panel, a path plays a chosen file. It serves open and save panels
    // alike and stays in force until a test changes it.
    std::optional<QString> answer;
    // Collects the titles of both kinds of panel in the order they were asked for. The other notes
    // keep only the latest request: message and filters come from open panels, proposedName from
    // save panels.
    QStringList titles;
    QString message;
    QString proposedName;
    QStringList filters;

    // Answers at once without showing anything, so the click that led here can return to the test.
    std::optional<QString> chooseFile(QWidget *, const QString &title, const QString &panelMessage, const QString &,
                                      const QStringList &mimeOrSuffixFilters) override
    {
        titles << title;
        message = panelMessage;
        filters = mimeOrSuffixFilters;
        return answer;
    }
    std::optional<QString> chooseSaveFile(QWidget *, const QString &title, const QString &, const QString &,
                                          const QString &proposed) override
    {
        titles << title;
        proposedName = proposed;
        return answer;
    }
};

QString screenshotFolder()
{
    // The tests run from <build>/tests; the pictures go to <build>/screenshots.
    const QString folder = QDir(QCoreApplication::applicationDirPath() + QStringLiteral("/../screenshots")).absolutePath();
    // An existing folder is fine for mkpath. Saving a picture does not create missing folders, so
    // without this the first save would fail.
    QDir().mkpath(folder);
    return folder;
}

// The toggles of the screen, in the order of the table below.
enum class Toggle { launchAtLogin, startServer, keepAwake, scheduledRefresh, maintenance };

// Looks the row up on the given screen, so the pointer is good only as long as that screen is.
// There is no default case, which lets a compiler warn about an enumerator left out. A new toggle
// needs a case here, one in shownSetting() and a row in the table.
ToggleRow *toggle(SettingsView *screen, Toggle which)
{
    switch (which) {
    case Toggle::launchAtLogin:
        return screen->launchAtLoginToggle();
    case Toggle::startServer:
        return screen->startServerToggle();
    case Toggle::keepAwake:
        return screen->keepAwakeToggle();
    case Toggle::scheduledRefresh:
        return screen->scheduledRefreshToggle();
    case Toggle::maintenance:
        return screen->maintenanceToggle();
    }
    return nullptr;
}

// Reads the value from the state and not from the widget, so a test can compare the two sides
// independently.
bool shownSetting(const AppState &state, Toggle which)
{
    switch (which) {
    case Toggle::launchAtLogin:
        return state.launchAtLoginEnabled();
    case Toggle::startServer:
        return state.startServerAtLaunch();
    case Toggle::keepAwake:
        return state.keepMacAwakeWhileServing();
    case Toggle::scheduledRefresh:
        return state.scheduledLibraryRefreshEnabled();
    case Toggle::maintenance:
        return state.maintenanceModeEnabled();
    }
    return false;
}

} // namespace

// Stands after the unnamed namespace has closed, because the macro needs global scope. The enum
// can still be named from here.
Q_DECLARE_METATYPE(Toggle)

class TestSettingsView : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_root;
    // The window shows this state, so the state has to outlive it; cleanup() resets them in that
    // order.
    std::unique_ptr<AppState> m_state;
    std::unique_ptr<QMainWindow> m_window;
    // Filled in by test::showContent(), so it is to be read only after showSettings() has run.
    ContentView *m_content = nullptr;
    // The screen that click() and pick() scroll. It has to be the one on show, which is why
    // currentScreen() updates it as well as returning it.
    SettingsView *m_screen = nullptr;
    // Registered with FileDialogs by its address, so init() gives it fresh contents and keeps the
    // object itself.
    AnsweringDialogs m_dialogs;

    // The window on the Settings section, as the owner opens it.
    SettingsView *showSettings(int height = 720, int width = 1100)
    {
        m_window.reset();
        // Chosen before the window is built, so that it comes up with the settings screen already
        // in place.
        m_state->setSelection(Section::settings);
        test::showContent(*m_state, m_window, m_content);
        m_window->resize(width, height);
        settle();
        // The cast gives null if the window shows some other kind of screen, so callers verify the
        // result before using it.
        m_screen = qobject_cast<SettingsView *>(m_content->detailScreen());
        return m_screen;
    }

    // The screen the content frame shows now: a theme change builds a new one.
    SettingsView *currentScreen()
    {
        // Pending events run first, so that the screen asked for below is the one in place after
        // the change.
        settle();
        m_screen = qobject_cast<SettingsView *>(m_content->detailScreen());
        return m_screen;
    }

    void settle()
    {
        // The second pass takes up work that the first one set off. Neither waits for time to
        // pass, so a result that arrives later needs QTRY_VERIFY, as the maintenance toggle does.
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
    }

    // A failed check in here leaves only this helper. The calling test is marked as failed but
    // goes on with its next line, so later failures may merely follow from the first.
    void click(QAbstractButton *button)
    {
        QVERIFY(button->isVisible());
        QVERIFY(button->isEnabled());
        // isVisible() is also true for a button that is scrolled out of view, so the page is moved
        // to it before the click.
        m_screen->ensureWidgetVisible(button);
        QTest::mouseClick(button, Qt::LeftButton);
        settle();
    }

    // Opens a pop-up picker and chooses the item by its title, as the owner does with the mouse.
    void pick(design::PopUpPicker *picker, const QString &title)
    {
        m_screen->ensureWidgetVisible(picker);
        QTest::mouseClick(picker, Qt::LeftButton);
        // The picker has a menu only while it is open, so this must come after the click. The wait
        // further down relies on the same rule.
        QMenu *menu = picker->menu();
        QVERIFY(menu);
        QTRY_VERIFY(menu->isVisible());
        QAction *chosen = nullptr;
        for (QAction *action : menu->actions()) {
            // The loop does not stop at a match, so of two items with the same title the last one
            // would be chosen.
            if (action->text() == title)
                chosen = action;
        }
        QVERIFY2(chosen, qPrintable(title));
        // A theme chosen here rebuilds the screen, picker included.
        const QPointer<design::PopUpPicker> shown(picker);
        // Clicks in the middle of the item's rectangle, so the choice passes through the mouse
        // handling of the menu instead of triggering the action directly.
        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(chosen).center());
        // The choice is complete when the menu is gone or when the picker itself is. In the second
        // case the QPointer has become null, where a plain pointer would be left pointing at a
        // deleted widget.
        QTRY_VERIFY(!shown || !shown->menu());
        settle();
    }

    // Segments count from 0, so index 3 of the quality picker is its fourth segment.
    void pick(design::SegmentedPicker *picker, int index)
    {
        m_screen->ensureWidgetVisible(picker);
        QTest::mouseClick(picker, Qt::LeftButton, {}, picker->segmentRect(index).center());
        settle();
    }

    // What the settings file holds now, read as the next launch would.
    QVariant stored(QLatin1StringView key) const
    {
        // Flushes what the state's store still holds back, then reads through a separate store
        // object. Asking the state would only repeat the value in memory and not show that it was
        // saved.
        m_state->userDefaults().sync();
        return platform::SettingsStore().object(key);
    }

    // Writes the library with the Harbour theme again at each call. It lies in the temporary
    // folder and disappears with it.
    QString themeFile()
    {
        const QString path = m_root->filePath(QStringLiteral("Harbour.json"));
        test::writeFile(path, test::themeLibraryFile(test::harbourTheme()));
        return path;
    }

private slots:
    void init()
    {
        // The state is built last, after the data folder, the settings, the login entry and the
        // dialogs have been set up, so that it starts from these and not from what the previous
        // test left behind.
        m_root = std::make_unique<QTemporaryDir>();
        Paths::setDataFolderOverride(m_root->filePath(QStringLiteral("data/Ondrel")));
        test::storeSettings({});
        // A leftover entry would make the launch toggle start out checked, as
        // launchAtLoginShowsTheSystemsState() demonstrates.
        QFile::remove(platform::LoginItem::entryPath());
        // The colour scheme is a shared instance that outlives a test, and screenshots() may have
        // left it dark.
        ColorScheme::instance().setForcedDark(false);
        m_dialogs = AnsweringDialogs();
        platform::FileDialogs::setInstance(&m_dialogs);
        m_state = std::make_unique<AppState>(nullptr, AppState::Startup::manual);
    }

    void cleanup()
    {
        // The window goes first because its widgets show the state that is destroyed two lines
        // below.
        m_window.reset();
        m_screen = nullptr;
        m_state.reset();
        platform::FileDialogs::setInstance(nullptr);
        QFile::remove(platform::LoginItem::entryPath());
        Paths::setDataFolderOverride({});
    }

    // A toggle without a key is checked against the login entry on disk, the others against the
    // stored setting of that name.
    void togglesWriteThroughTheirOperation_data()
    {
        QTest::addColumn<Toggle>("which");
        QTest::addColumn<QString>("key");  // empty: kept by the system, not in the settings
        QTest::newRow("launch at login") << Toggle::launchAtLogin << "";
        QTest::newRow("start at launch") << Toggle::startServer << "OndrelStartAtLaunch";
        QTest::newRow("keep awake") << Toggle::keepAwake << "OndrelKeepAwake";
        QTest::newRow("daily refresh") << Toggle::scheduledRefresh << "OndrelScheduledLibraryRefresh";
        QTest::newRow("maintenance") << Toggle::maintenance << "OndrelMaintenanceMode";
    }

    void togglesWriteThroughTheirOperation()
    {
        QFETCH(Toggle, which);
        QFETCH(QString, key);
        SettingsView *screen = showSettings();
        QVERIFY(screen);
        ToggleRow *row = toggle(screen, which);
        // Two rounds flip the setting and flip it back, so both directions are tested whatever the
        // initial value is. If it starts as false, the first round expects true and the second
        // false.
        for (int round = 0; round < 2; ++round) {
            const bool before = shownSetting(*m_state, which);
            QCOMPARE(row->isChecked(), before);
            click(row);
            QCOMPARE(shownSetting(*m_state, which), !before);
            QCOMPARE(row->isChecked(), !before);
            // The login entry exists exactly while the toggle is on. In the other branch
            // QLatin1StringView only points into a temporary byte array, which lives until
            // stored() has returned.
            if (key.isEmpty())
                QCOMPARE(QFile::exists(platform::LoginItem::entryPath()), !before);
            else
                QCOMPARE(stored(QLatin1StringView(key.toLatin1())), QVariant(!before));
        }
        if (which == Toggle::maintenance) {
            // The command's outcome arrives later, on the shared action line.
            QTRY_VERIFY(m_state->diagnosticsMessage().has_value());
        }
    }

    // The launch-at-login toggle shows what is registered, whatever was asked and whatever the
    // property said before the screen was shown.
    void launchAtLoginShowsTheSystemsState()
    {
        // Registers an entry without telling the state, and nullopt means that no error came back.
        // The property still says off in the next check, while the screen, once shown, says on.
        QVERIFY(platform::LoginItem::registerExecutable(QStringLiteral("/usr/bin/true")) == std::nullopt);
        QVERIFY(!m_state->launchAtLoginEnabled());
        SettingsView *screen = showSettings();
        QVERIFY(screen);
        QVERIFY(screen->launchAtLoginToggle()->isChecked());

        // An autostart folder that cannot be made: the attempt fails and the toggle stays off.
        click(screen->launchAtLoginToggle());
        // The first click removed the registration, so the next one will try to register again.
        QVERIFY(!screen->launchAtLoginToggle()->isChecked());
        // The folder is replaced by a plain file of the same name. No folder can be made at that
        // path, so writing the entry has to fail.
        const QString autostart = QFileInfo(platform::LoginItem::entryPath()).path();
        QVERIFY(QDir(autostart).removeRecursively());
        test::writeFile(autostart, "in the way");
        click(screen->launchAtLoginToggle());
        QVERIFY(!m_state->launchAtLoginEnabled());
        QVERIFY(!screen->launchAtLoginToggle()->isChecked());
        QVERIFY(m_state->diagnosticsMessage().value_or(QString()).startsWith("Could not change Launch at Login: "));
        // Clears the way for later tests. init() and cleanup() remove only the entry and would
        // leave this file standing where the folder belongs.
        QFile::remove(autostart);
    }

    // None of the rows uses the initial choice, 120 seconds and segment 0, so each pick has to
    // change something to pass.
    void streamingPickersStoreTheChosenValue_data()
    {
        QTest::addColumn<QString>("bufferItem");
        QTest::addColumn<int>("seconds");
        QTest::addColumn<int>("qualitySegment");
        QTest::addColumn<QString>("quality");
        QTest::newRow("240 sec, low") << "240 sec" << 240 << 3 << "low";
        QTest::newRow("30 sec, original") << "30 sec" << 30 << 1 << "original";
        QTest::newRow("180 sec, medium") << "180 sec" << 180 << 2 << "medium";
    }

    void streamingPickersStoreTheChosenValue()
    {
        QFETCH(QString, bufferItem);
        QFETCH(int, seconds);
        QFETCH(int, qualitySegment);
        QFETCH(QString, quality);
        SettingsView *screen = showSettings();
        QVERIFY(screen);
        QCOMPARE(screen->bufferPicker()->currentText(), QStringLiteral("120 sec"));
        QCOMPARE(screen->qualityPicker()->currentIndex(), 0);

        pick(screen->bufferPicker(), bufferItem);
        QCOMPARE(m_state->streamingStartupBufferSeconds(), seconds);
        QCOMPARE(stored(QLatin1StringView("OndrelStreamingStartupBufferSeconds")), QVariant(seconds));
        QCOMPARE(screen->bufferPicker()->currentText(), bufferItem);

        pick(screen->qualityPicker(), qualitySegment);
        QCOMPARE(m_state->remoteStreamingQuality(), quality);
        QCOMPARE(stored(QLatin1StringView("OndrelRemoteStreamingQuality")), QVariant(quality));

        // Both reach the backend through its configuration file.
        const QJsonObject config = QJsonDocument::fromJson(
                                       test::readFile(Paths::dataFolder() + QStringLiteral("/Backend/fassino-config.json")))
                                       .object();
        // A missing key would read as 0 here and as an empty text below, and no row expects
        // either, so an absent value fails too.
        QCOMPARE(config.value("transcodeStartupBufferSeconds").toInt(), seconds);
        QCOMPARE(config.value("streamingRemoteQuality").toString(), quality);
    }

    // A value from a restored backup that is none of the six leaves the menu without a choice.
    void bufferOutsideTheSixShowsNoItem()
    {
        // Set directly in the state, because the menu has no item for 45 seconds that could be
        // clicked.
        AppStateTestAccess::publish(m_state->streamingStartupBufferSeconds, 45);
        SettingsView *screen = showSettings();
        QVERIFY(screen);
        // The value is not moved to a neighbour such as "30 sec": -1 stands for no choice, and the
        // button's text is empty.
        QCOMPARE(screen->bufferPicker()->currentIndex(), -1);
        QCOMPARE(screen->bufferPicker()->currentText(), QString());
    }

    // Goes through the panels three ways: cancelled, answered with a good target and answered with
    // a file that is no backup. The result is expected in the outcome line on the screen.
    void dataSafetyButtonsReachTheOperations()
    {
        SettingsView *screen = showSettings();
        QVERIFY(screen);
        QCOMPARE(screen->backupStatusLabel()->text(), QStringLiteral("No configuration backup yet"));

        // Cancelled panels do nothing and say nothing.
        click(screen->exportButton());
        click(screen->restoreButton());
        QCOMPARE(m_dialogs.titles, (QStringList{"Export Ondrel Backup", "Restore Ondrel Backup"}));
        QCOMPARE(m_dialogs.proposedName, QStringLiteral("Ondrel-Backup.ondrel-backup.zip"));
        // The restore panel passes no filter, so a file of another kind can be chosen. The last
        // part of this test does just that.
        QCOMPARE(m_dialogs.filters, QStringList());
        QVERIFY(!m_state->diagnosticsMessage().has_value());
        QVERIFY(!screen->backupOutcomeLine()->isVisible());

        const QString archive = m_root->filePath(QStringLiteral("Saved/Ondrel-Backup.ondrel-backup.zip"));
        // The export is given a folder that already exists, so the test does not depend on who
        // would create it.
        QDir().mkpath(QFileInfo(archive).path());
        m_dialogs.answer = archive;
        click(screen->exportButton());
        QVERIFY(QFile::exists(archive));
        // Zip archives begin with the letters PK, so two bytes are enough to tell one from an
        // empty file or plain text.
        QCOMPARE(test::readFile(archive).left(2), QByteArray("PK"));
        QVERIFY(screen->backupStatusLabel()->text().startsWith(QStringLiteral("Last backup: ")));
        QVERIFY(screen->backupOutcomeLine()->isVisible());
        QCOMPARE(screen->backupOutcomeLabel()->text(), QStringLiteral("Configuration backup exported."));
        QCOMPARE(screen->backupOutcomeSymbol()->symbol(), QStringLiteral("checkmark.circle.fill"));

        // A file that is no backup reaches the restore, which refuses it before touching anything
        // and says so here, where the owner asked for it.
        const QString notes = m_root->filePath(QStringLiteral("notes.txt"));
        test::writeFile(notes, "not an archive");
        m_dialogs.answer = notes;
        click(screen->restoreButton());
        // The refusal replaces the success text of the export before it, and the symbol changes
        // from the check mark to the warning.
        QCOMPARE(screen->backupOutcomeLabel()->text(), QStringLiteral("Restore failed: Could not read this backup archive."));
        QCOMPARE(screen->backupOutcomeSymbol()->symbol(), QStringLiteral("exclamationmark.triangle.fill"));
        QVERIFY(!m_state->serverRunning());
    }

    void checkForUpdatesShowsTheOutcome()
    {
        // Sets the version shown in the expected text, so that it does not change with the build
        // being tested.
        AppStateTestAccess::setBuild(*m_state, QStringLiteral("0.1.0"), QString());
        SettingsView *screen = showSettings();
        QVERIFY(screen);
        QCOMPARE(screen->updateStatusLabel()->text(), QStringLiteral("Not checked"));
        click(screen->checkUpdatesButton());
        // Compared without waiting, so this outcome has to be on the label by the time click()
        // returns.
        QCOMPARE(screen->updateStatusLabel()->text(),
                 QStringLiteral("Development build 0.1.0 · update feed not configured yet"));
    }

    // The render revision counts the theme changes along the way: 0 at the start and after the
    // cancelled panel, 1 after the import, 2 after the return to the default and 3 after the pick
    // from the menu. A change that was applied twice, or not at all, shows in that number.
    void appearanceImportsSelectsAndReturnsToDefault()
    {
        SettingsView *screen = showSettings();
        QVERIFY(screen);
        QCOMPARE(screen->themePicker()->items(), QStringList{"Ondrel Default"});
        QCOMPARE(screen->themePicker()->currentIndex(), 0);
        QVERIFY(!screen->useDefaultButton()->isVisible());
        QVERIFY(!screen->themeStatusLabel()->isVisible());

        // A cancelled panel changes nothing.
        click(screen->importThemeButton());
        QCOMPARE(m_dialogs.titles, QStringList{"Import Vesk Theme"});
        QCOMPARE(m_dialogs.message,
                 QStringLiteral("Choose a Theme Pack exported from Kimbra, or a complete VeskThemes.json library."));
        QCOMPARE(m_dialogs.filters, QStringList{"json"});
        QCOMPARE(m_state->themeRenderRevision(), 0);
        QVERIFY(!screen->themeStatusLabel()->isVisible());

        m_dialogs.answer = themeFile();
        click(screen->importThemeButton());
        QCOMPARE(m_state->themeRenderRevision(), 1);
        SettingsView *rebuilt = currentScreen();
        // The old pointer serves only for this comparison. From the next line on, the test works
        // with the new screen.
        QVERIFY(rebuilt && rebuilt != screen);
        screen = rebuilt;
        // The state keeps the theme's identifier in lower case while the picker shows its title.
        // With the default theme the identifier is empty, as checked further down.
        QCOMPARE(m_state->activeVeskThemeID(), QStringLiteral("harbour"));
        QCOMPARE(screen->themePicker()->items(), (QStringList{"Ondrel Default", "Harbour"}));
        QCOMPARE(screen->themePicker()->currentText(), QStringLiteral("Harbour"));
        QVERIFY(screen->useDefaultButton()->isVisible());
        QCOMPARE(screen->themeStatusLabel()->text(),
                 QStringLiteral("Imported Harbour from Kimbra. App theme applied. Web Library remains Original Dark "
                                "until you choose Follow Vesk Theme."));

        click(screen->useDefaultButton());
        QCOMPARE(m_state->activeVeskThemeID(), QString());
        screen = currentScreen();
        QCOMPARE(screen->themePicker()->currentIndex(), 0);
        QVERIFY(!screen->useDefaultButton()->isVisible());
        QCOMPARE(screen->themeStatusLabel()->text(), QStringLiteral("Using the Ondrel default theme."));

        pick(screen->themePicker(), QStringLiteral("Harbour"));
        QCOMPARE(m_state->activeVeskThemeID(), QStringLiteral("harbour"));
        QCOMPARE(m_state->themeRenderRevision(), 3);
        screen = currentScreen();
        QCOMPARE(screen->themeStatusLabel()->text(), QStringLiteral("Theme changed to Harbour."));
    }

    // Segment 0 keeps the original look and segment 1 follows the theme. Unlike a theme change,
    // this choice is checked on the same screen object throughout.
    void webLibraryPickerWritesTheFollowing()
    {
        SettingsView *screen = showSettings();
        QVERIFY(screen);
        QCOMPARE(screen->webLibraryPicker()->currentIndex(), 0);
        // Remembered in full, so that the end of the test can show that switching back restores
        // exactly this caption.
        const QString originalCaption = screen->webLibraryCaption()->text();
        QVERIFY(originalCaption.startsWith(QStringLiteral("The browser library keeps")));

        pick(screen->webLibraryPicker(), 1);
        QVERIFY(m_state->webFollowsVeskTheme());
        QCOMPARE(stored(QLatin1StringView("OndrelWebFollowsVeskTheme")), QVariant(true));
        QVERIFY(screen->webLibraryCaption()->text().startsWith(QStringLiteral("The browser library follows")));
        // No theme has been imported in this test, so following one has no visible effect yet, and
        // the status text says so.
        QCOMPARE(screen->themeStatusLabel()->text(),
                 QStringLiteral("Web Library will use the Ondrel default until a Vesk theme is selected."));

        pick(screen->webLibraryPicker(), 0);
        QVERIFY(!m_state->webFollowsVeskTheme());
        QCOMPARE(screen->webLibraryCaption()->text(), originalCaption);
    }

    // Two themes and two schemes give four rows at width 1100, and the narrow one makes five. The
    // row names become part of the picture names, so they must differ and be usable in a file
    // name.
    void screenshots_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::addColumn<bool>("themed");
        QTest::addColumn<int>("width");
        for (const bool themed : {false, true}) {
            for (const bool dark : {false, true})
                QTest::addRow("%s-%s", themed ? "harbour" : "default", dark ? "dark" : "light") << dark << themed << 1100;
        }
        // The smallest window: long labels and captions wrap, nothing is cut.
        QTest::newRow("default-light-narrow") << false << false << 900;
    }

    void screenshots()
    {
        QFETCH(bool, dark);
        QFETCH(bool, themed);
        QFETCH(int, width);
        // Set before the window is built, so that the screen is created in the right scheme from
        // the beginning.
        ColorScheme::instance().setForcedDark(dark);
        if (themed) {
            m_state->importVeskTheme(themeFile());
            m_state->setWebFollowsVeskTheme(true);
            // The import leaves a status text behind, and clearing it keeps that text out of the
            // pictures.
            AppStateTestAccess::publish(m_state->themeImportMessage, std::nullopt);
        }
        // Values other than the initial ones, so that the pictures show a chosen buffer and
        // quality, a toggle that is on and a failed restore.
        AppStateTestAccess::publish(m_state->streamingStartupBufferSeconds, 90);
        AppStateTestAccess::publish(m_state->remoteStreamingQuality, QStringLiteral("medium"));
        AppStateTestAccess::publish(m_state->maintenanceModeEnabled, true);
        AppStateTestAccess::publish(m_state->backupOutcome,
                                    BackupOutcome{QStringLiteral("Restore failed: This is not a Ondrel backup."), true});
        // Tall enough for the whole page.
        QVERIFY(showSettings(1800, width));
        QCOMPARE(OndrelPalette::current().dark, dark);
        // Without a vertical scroll bar the entire page is in the picture. The next check does the
        // same for the width: the page must not be wider than the area that shows it, which
        // matters most at 900.
        QVERIFY(!m_screen->verticalScrollBar()->isVisible());
        QVERIFY(m_screen->widget()->width() <= m_screen->viewport()->width());
        const QString path =
            screenshotFolder() + QStringLiteral("/settings-%1.png").arg(QString::fromLatin1(QTest::currentDataTag()));
        // A save that fails only returns false, so it is checked here, with the path as the
        // message.
        QVERIFY2(m_window->grab().save(path), qPrintable(path));
        qInfo("screenshot: %s", qPrintable(path));

        // The theme menu, open over its button: a window of its own, so grabbed by itself.
        QTest::mouseClick(m_screen->themePicker(), Qt::LeftButton);
        QMenu *menu = m_screen->themePicker()->menu();
        QVERIFY(menu);
        // The menu may come up a little after the click, and a picture is wanted only once it is
        // on screen.
        QTRY_VERIFY(menu->isVisible());
        const QString menuPath =
            screenshotFolder() + QStringLiteral("/settings-menu-%1.png").arg(QString::fromLatin1(QTest::currentDataTag()));
        QVERIFY2(menu->grab().save(menuPath), qPrintable(menuPath));
        // Closes the menu while its picker still exists, before cleanup() destroys the window.
        menu->close();
    }
};

ONDREL_TEST_MAIN(TestSettingsView)
#include "tst_SettingsView.moc"
