/*
 * Runs the whole application object with its main window and menu, and checks the window's size
 * limits and what the menu commands do. Each case makes its own OndrelApp and acts through the
 * menu or the state. The state is compared at once, while text on the screen is waited for.
 */
#include "app/OndrelApp.h"
#include "models/AppState.h"
#include "support/TestEnvironment.h"

#include <QAction>
#include <QLabel>
#include <QMainWindow>
#include <QMenuBar>

using ondrel::AppState;
using ondrel::OndrelApp;
using Section = AppState::Section;

namespace {

// Looks only in the menu titled "Ondrel" and compares the full text, so "Settings…" needs its
// ellipsis character. Gives null when no action fits.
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

// Compares whole texts and skips hidden labels, so the title of a page that isn't showing doesn't
// count.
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

private slots:
    void windowHasItsMenuAndMinimumSize()
    {
        OndrelApp app;
        app.show();
        QVERIFY(QTest::qWaitForWindowExposed(&app.window()));
        QCOMPARE(app.window().minimumSize(), QSize(900, 540));
        // Qt holds a resize to the minimum size, so asking for 400 by 300 must still leave at
        // least 900 by 540.
        app.window().resize(400, 300);
        QVERIFY(app.window().width() >= 900 && app.window().height() >= 540);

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
        app.appState().setSelection(start < 0 ? std::nullopt
                                              : std::optional<Section>(static_cast<Section::Case>(start)));
        menuAction(app.window(), QStringLiteral("Settings…"))->trigger();
        // The selection changes within trigger, so it needs no wait; the label may follow later.
        QCOMPARE(app.appState().selection(), std::optional<Section>(Section::settings));
        QTRY_VERIFY(windowShowsText(app.window(), QStringLiteral("Settings")));
    }

    void aboutCommandOnlySetsTheFlag()
    {
        OndrelApp app;
        const std::optional<Section> before = app.appState().selection();
        menuAction(app.window(), QStringLiteral("About Ondrel"))->trigger();
        QVERIFY(app.appState().showAbout());
        QCOMPARE(app.appState().selection(), before);
        // This case never calls show, so a visible window could come only from the command itself.
        QVERIFY(!app.window().isVisible());
    }

    void noSelectionShowsTheOverview()
    {
        OndrelApp app;
        app.show();
        app.appState().setSelection(std::nullopt);
        QTRY_VERIFY(windowShowsText(app.window(), QStringLiteral("Overview")));
    }
};

ONDREL_TEST_MAIN(TestMainWindow)
#include "tst_MainWindow.moc"
