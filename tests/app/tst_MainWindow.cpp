/*
 * Runs a complete OndrelApp and checks its window, menu bar and menu commands from the outside.
 * Before a test, init() points the data folder at an empty temporary directory, clears the theme
 * settings and forces light colours. The test then builds its own app, finds menu actions by their
 * visible text and triggers them. Results are read back from AppState, from visible labels, or
 * from the pixels of grabbed widgets compared with the current palette. The folder override, the
 * settings and the forced scheme outlive a single app, so no test may rely on what an earlier one
 * left.
 */
#include "app/OndrelApp.h"
#include "design/OndrelPalette.h"
#include "models/AppState.h"
#include "models/SettingsKeys.h"
#include "platform/ColorScheme.h"
#include "platform/Paths.h"
#include "platform/SettingsStore.h"
#include "platform/Typography.h"
#include "support/AppStateTestAccess.h"
#include "support/TestEnvironment.h"
#include "support/ViewFixtures.h"

#include <QAction>
#include <QFontInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QTimer>

using ondrel::AppState;
using ondrel::OndrelApp;
using ondrel::design::OndrelPalette;
using ondrel::platform::ColorScheme;
using Section = AppState::Section;

namespace {

QString screenshotPath(const QString &name)
{
    // The tests run from <build>/tests; the pictures go to <build>/screenshots.
    const QString folder = QDir(QCoreApplication::applicationDirPath() + QStringLiteral("/../screenshots")).absolutePath();
    // Saving a picture does not create missing folders, so the first one on a fresh build needs
    // this. For a folder that already exists, mkpath succeeds and changes nothing.
    QDir().mkpath(folder);
    return folder + u'/' + name + QStringLiteral(".png");
}

// Compares channel by channel, limits included, and ignores alpha. With a tolerance of 3, a red of
// 200 matches 203 but not 204, however close green and blue are.
bool near(const QColor &a, const QColor &b, int tolerance)
{
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance
           && std::abs(a.blue() - b.blue()) <= tolerance;
}

// Whether some pixel of the picture, inside area, is the colour (text is drawn in it).
bool drawsColour(const QImage &picture, const QRect &area, const QColor &colour)
{
    // QRect's bottom() and right() name the last row and column inside the area, hence <= in both
    // loops. The area is used directly as pixel coordinates, so it must lie within the picture.
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            // Antialiasing blends thin strokes with the background, so few text pixels have the
            // exact colour. The wide tolerance of 24 accepts one that is nearly pure.
            if (near(picture.pixelColor(x, y), colour, 24))
                return true;
        }
    }
    return false;
}

// Finds an action by its exact text, including the single "…" character, directly inside the
// top-level "Ondrel" menu. Submenus are not searched, and the result is null when nothing matches.
QAction *menuAction(QMainWindow &window, const QString &text)
{
    for (QAction *menu : window.menuBar()->actions()) {
        if (menu->text() != QStringLiteral("Ondrel") || !menu->menu())
            continue;
        for (QAction *action : menu->menu()->actions()) {
            if (action->text() == text)
                return action;
        }
    }
    return nullptr;
}

// Looks through labels at any depth. isVisible() is true only while all the parents are shown too,
// so a label on a hidden page does not count, and nothing is found before the window is shown.
bool windowShowsText(QMainWindow &window, const QString &text)
{
    for (QLabel *label : window.findChildren<QLabel *>()) {
        if (label->isVisible() && label->text() == text)
            return true;
    }
    return false;
}

} // namespace

class TestMainWindow : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_root;

    // Writes a library file with the harbour theme into the temporary root and imports it the way
    // the app does, which also has to make it the active theme. A failed check here returns from
    // this helper only: the test is recorded as failed, but its caller goes on.
    void importHarbourTheme(AppState &state)
    {
        const QString path = m_root->filePath(QStringLiteral("harbour.json"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(ondrel::test::themeLibraryFile(ondrel::test::harbourTheme()));
        // Closing flushes the buffered bytes to disk; the import reads the file by its path and
        // could otherwise find it empty or cut short.
        file.close();
        state.importVeskTheme(path);
        QCOMPARE(state.activeVeskThemeID(), QStringLiteral("harbour"));
    }

private slots:
    void init()
    {
        // Replacing the pointer destroys the previous test's directory together with its files.
        m_root = std::make_unique<QTemporaryDir>();
        ondrel::platform::Paths::setDataFolderOverride(m_root->filePath(QStringLiteral("data/Ondrel")));
        ondrel::platform::SettingsStore settings;
        // Without this, a row that imports the harbour theme could leave it active for the next
        // row, which expects the default colours.
        for (QLatin1StringView key : {ondrel::keys::importedThemes, ondrel::keys::activeThemeID})
            settings.remove(key);
        settings.sync();
        ColorScheme::instance().setForcedDark(false);
    }

    void cleanup()
    {
        // Test cleanup also runs after a failed check, so the override never outlasts its test.
        ondrel::platform::Paths::setDataFolderOverride({});
    }

    void windowHasItsMenuAndMinimumSize()
    {
        OndrelApp app;
        app.show();
        QVERIFY(QTest::qWaitForWindowExposed(&app.window()));
        // 900 by 540 is the least the content gets; the menu bar comes on top of it.
        const int menuBarHeight = app.window().menuBar()->sizeHint().height();
        QVERIFY(menuBarHeight > 0);
        // Asks for less than the minimum in both directions, so the window has to stop at its
        // least size. With a menu bar 24 high that would be 900 by 564.
        app.window().resize(400, 300);
        QTRY_COMPARE(app.window().size(), QSize(900, 540 + menuBarHeight));
        QCOMPARE(app.window().centralWidget()->size(), QSize(900, 540));
        // bottom() is the last row inside the rectangle, so one more is the first row below it. A
        // bar 24 high at the top ends on row 23 and the content must start at 24, with no gap or
        // overlap.
        QCOMPARE(app.window().menuBar()->geometry().bottom() + 1, app.window().centralWidget()->geometry().top());

        QVERIFY(menuAction(app.window(), QStringLiteral("About Ondrel")));
        QAction *settings = menuAction(app.window(), QStringLiteral("Settings…"));
        QVERIFY(settings);
        QCOMPARE(settings->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Comma));
    }

    void settingsCommandSwitchesFromAnySection_data()
    {
        QTest::addColumn<int>("start"); // -1: no selection
        QTest::newRow("none") << -1;
        for (Section section : Section::allCases())
            QTest::newRow(qPrintable(section.rawValue())) << int(section);
    }

    void settingsCommandSwitchesFromAnySection()
    {
        QFETCH(int, start);
        OndrelApp app;
        app.show();
        // The data column is a plain int, so -1 stands for an empty optional and other values are
        // turned back into a section.
        app.appState().setSelection(start < 0 ? std::nullopt
                                              : std::optional<Section>(static_cast<Section::Case>(start)));
        menuAction(app.window(), QStringLiteral("Settings…"))->trigger();
        // trigger() runs directly connected slots before it returns, so the selection can be
        // compared at once. The label is polled instead, since the views may need a few turns of
        // the event loop.
        QCOMPARE(app.appState().selection(), std::optional<Section>(Section::settings));
        QTRY_VERIFY(windowShowsText(app.window(), QStringLiteral("Settings")));
    }

    // "Settings…" brings the window forward as it was left: maximized or full screen stays so, and
    // only a minimized window comes back, to the state it had before.
    void settingsCommandKeepsTheWindowState_data()
    {
        QTest::addColumn<int>("before");
        QTest::addColumn<int>("after");
        QTest::addColumn<bool>("byShortcut");
        const int normal = Qt::WindowNoState;
        const int maximized = Qt::WindowMaximized;
        const int fullScreen = Qt::WindowFullScreen;
        const int minimized = Qt::WindowMinimized;
        QTest::newRow("normal") << normal << normal << false;
        QTest::newRow("maximized") << maximized << maximized << false;
        QTest::newRow("full screen") << fullScreen << fullScreen << false;
        QTest::newRow("minimized") << minimized << normal << false;
        // Window states are flags that can be combined. Here the command must drop the minimized
        // flag and leave the maximized one, where clearing the whole state would give a normal
        // window.
        QTest::newRow("minimized while maximized") << (minimized | maximized) << maximized << false;
        QTest::newRow("maximized, Ctrl+,") << maximized << maximized << true;
        QTest::newRow("full screen, Ctrl+,") << fullScreen << fullScreen << true;
    }

    void settingsCommandKeepsTheWindowState()
    {
        QFETCH(int, before);
        QFETCH(int, after);
        QFETCH(bool, byShortcut);
        OndrelApp app;
        app.show();
        QVERIFY(QTest::qWaitForWindowExposed(&app.window()));
        // Starts on another section, so that finding settings selected afterwards proves that the
        // command ran.
        app.appState().setSelection(Section::library);
        app.window().setWindowState(Qt::WindowStates::fromInt(before));
        // The window system may apply a state change later. Going on before it arrives would try
        // the command on the old state.
        QTRY_COMPARE(app.window().windowState().toInt(), before);
        if (byShortcut) {
            // A window shortcut responds only while its window is active, so the key press has to
            // wait for activation.
            app.window().activateWindow();
            QTRY_VERIFY(app.window().isActiveWindow());
            QTest::keyClick(&app.window(), Qt::Key_Comma, Qt::ControlModifier);
        } else {
            menuAction(app.window(), QStringLiteral("Settings…"))->trigger();
        }
        QCOMPARE(app.appState().selection(), std::optional<Section>(Section::settings));
        QCOMPARE(app.window().windowState().toInt(), after);
        QVERIFY(app.window().isVisible());
        QTRY_VERIFY(app.window().isActiveWindow());
    }

    // "Quit Ondrel" in the window's menu, or Ctrl+Q, ends the application as the tray's item does.
    void quitCommandEndsTheApplication_data()
    {
        QTest::addColumn<bool>("byShortcut");
        QTest::newRow("menu item") << false;
        QTest::newRow("Ctrl+Q") << true;
    }

    void quitCommandEndsTheApplication()
    {
        QFETCH(bool, byShortcut);
        OndrelApp app;
        app.show();
        QVERIFY(QTest::qWaitForWindowExposed(&app.window()));
        app.window().activateWindow();
        QTRY_VERIFY(app.window().isActiveWindow());
        QAction *quit = menuAction(app.window(), QStringLiteral("Quit Ondrel"));
        QVERIFY(quit);
        QCOMPARE(quit->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Q));

        // exec() blocks, so the command is queued first and runs on the first turn of the loop.
        // Quitting before the loop has started would have no effect on it. The captured references
        // stay valid because exec() returns within this function.
        QTimer::singleShot(0, &app, [&] {
            if (byShortcut)
                QTest::keyClick(&app.window(), Qt::Key_Q, Qt::ControlModifier);
            else
                quit->trigger();
        });
        // Without a quit the loop would run on; this ends it with a failure instead.
        QTimer unanswered;
        unanswered.setSingleShot(true);
        connect(&unanswered, &QTimer::timeout, qApp, [] { QCoreApplication::exit(1); });
        unanswered.start(20000);
        // A normal quit makes exec() return 0, while the fallback timer gives 1 and fails the
        // comparison. That timer is a local object, so it cannot fire into a later row.
        QCOMPARE(QApplication::exec(), 0);
    }

    // The window is never shown here: an action can be triggered while its window is hidden, and
    // the last check makes sure that the command does not open it.
    void aboutCommandOnlySetsTheFlag()
    {
        OndrelApp app;
        const std::optional<Section> before = app.appState().selection();
        menuAction(app.window(), QStringLiteral("About Ondrel"))->trigger();
        QVERIFY(app.appState().showAbout());
        QCOMPARE(app.appState().selection(), before);
        QVERIFY(!app.window().isVisible());
    }

    // The menu bar lies on the window's wood in the ink and the rounded font, its menu on paper,
    // and both follow a change of theme or of light and dark like the content.
    void menuBarTakesTheLook_data()
    {
        // startDark is the scheme while the app is built and dark the one in force when the pixels
        // are read. Rows where they differ make an existing window change its colours.
        QTest::addColumn<bool>("startDark");
        QTest::addColumn<bool>("themed");
        QTest::addColumn<bool>("dark");
        QTest::newRow("light") << false << false << false;
        QTest::newRow("dark") << true << false << true;
        QTest::newRow("light to dark") << false << false << true;
        QTest::newRow("dark to light") << true << false << false;
        QTest::newRow("light themed") << false << true << false;
        QTest::newRow("dark themed") << true << true << true;
        QTest::newRow("themed, light to dark") << false << true << true;
    }

    void menuBarTakesTheLook()
    {
        QFETCH(bool, startDark);
        QFETCH(bool, themed);
        QFETCH(bool, dark);
        ColorScheme::instance().setForcedDark(startDark);
        OndrelApp app;
        app.show();
        QVERIFY(QTest::qWaitForWindowExposed(&app.window()));
        if (themed)
            importHarbourTheme(app.appState());
        ColorScheme::instance().setForcedDark(dark);
        QTRY_COMPARE(OndrelPalette::current().dark, dark);
        // A themed window must take the wood from the harbour theme, which has one value for light
        // and one for dark; otherwise the built-in palette for that scheme is the reference.
        const QString wood = themed ? QString::fromLatin1(dark ? "#1b2631" : "#c9d6df") : OndrelPalette(dark).wood.name();
        QTRY_COMPARE(OndrelPalette::current().wood.name(), wood);
        // The palette can change before the widgets have handled the events that follow from it.
        // Grabbing without this could still show the old colours.
        QCoreApplication::processEvents();
        const OndrelPalette &palette = OndrelPalette::current();

        QMenuBar *menuBar = app.window().menuBar();
        const QImage bar = menuBar->grab().toImage();
        // Right of the one menu title the bar is empty.
        const QColor empty = bar.pixelColor(bar.width() - 20, bar.height() / 2);
        QVERIFY2(near(empty, palette.wood, 3), qPrintable(empty.name() + QStringLiteral(" is not the wood ") + palette.wood.name()));
        const QRect title = menuBar->actionGeometry(menuBar->actions().constFirst());
        QVERIFY2(drawsColour(bar, title, palette.ink), "the menu title is not drawn in the ink");
        // QFontInfo reports the font that was really matched. QFont alone would give back the
        // requested family even if it were not available.
        QCOMPARE(QFontInfo(menuBar->font()).family(), ondrel::platform::roundedFamily());

        QMenu *menu = menuBar->actions().constFirst()->menu();
        QVERIFY(menu);
        // The menu has never been opened, so its style and size are settled by hand before it is
        // grabbed and its item positions are read.
        menu->ensurePolished();
        menu->adjustSize();
        const QImage dropDown = menu->grab().toImage();
        const QRect firstItem = menu->actionGeometry(menu->actions().constFirst());
        // Samples 4 pixels in from the item's right edge at half its height, where the background
        // is expected rather than the text.
        const QColor behindItem = dropDown.pixelColor(firstItem.right() - 4, firstItem.center().y());
        QVERIFY2(near(behindItem, palette.paper, 3), qPrintable(behindItem.name() + QStringLiteral(" is not the paper ") + palette.paper.name()));
        QVERIFY2(drawsColour(dropDown, firstItem, palette.ink), "the menu items are not drawn in the ink");
        QCOMPARE(QFontInfo(menu->font()).family(), ondrel::platform::roundedFamily());
    }

    // Pictures of the window with its menu bar, at a common laptop size and at the least size,
    // and of the open menu, for a person to look at.
    void screenshots_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::addColumn<QSize>("size"); // empty: the least size
        QTest::newRow("light-1440x900") << false << QSize(1440, 900);
        QTest::newRow("dark-1440x900") << true << QSize(1440, 900);
        QTest::newRow("light-minimum") << false << QSize();
        QTest::newRow("dark-minimum") << true << QSize();
    }

    void screenshots()
    {
        QFETCH(bool, dark);
        QFETCH(QSize, size);
        ColorScheme::instance().setForcedDark(dark);
        OndrelApp app;
        ondrel::AppStateTestAccess::publish(app.appState().serverRunning, true);
        ondrel::AppStateTestAccess::publish(app.appState().backendStatusText, QStringLiteral("Running • 7 movies"));
        app.show();
        QVERIFY(QTest::qWaitForWindowExposed(&app.window()));
        // An empty size asks for 1 by 1, which the window raises to its minimum. The wait below
        // then checks the content against 900 by 540 instead of the whole window.
        app.window().resize(size.isEmpty() ? QSize(1, 1) : size);
        QTRY_VERIFY(size.isEmpty() ? app.window().centralWidget()->size() == QSize(900, 540)
                                   : app.window().size() == size);
        QCoreApplication::processEvents();
        const QString tag = QString::fromLatin1(QTest::currentDataTag());
        QVERIFY(app.window().grab().save(screenshotPath(QStringLiteral("main-window-") + tag)));
        QMenu *menu = app.window().menuBar()->actions().constFirst()->menu();
        menu->ensurePolished();
        menu->adjustSize();
        // Named by scheme alone, so the 1440x900 row and the minimum row of one scheme write the
        // same file and the later one stays.
        QVERIFY(menu->grab().save(screenshotPath(QStringLiteral("main-menu-") + (dark ? "dark" : "light"))));
        qInfo("screenshot: %s", qPrintable(screenshotPath(QStringLiteral("main-window-") + tag)));
    }

    void noSelectionShowsTheOverview()
    {
        OndrelApp app;
        app.show();
        app.appState().setSelection(std::nullopt);
        QTRY_VERIFY(windowShowsText(app.window(), QStringLiteral("Overview")));
    }
};

// The test class is defined in this source file and uses Q_OBJECT, so its generated moc code has
// to be included after it.
ONDREL_TEST_MAIN(TestMainWindow)
#include "tst_MainWindow.moc"
