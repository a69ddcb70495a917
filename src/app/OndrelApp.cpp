#include "OndrelApp.h"

#include "OndrelLegacyMigration.h"
#include "app/tray/OndrelTray.h"
#include "design/MenuBarLook.h"
#include "design/OndrelPalette.h"
#include "models/AppState.h"
#include "platform/Typography.h"
#include "views/frame/ContentView.h"

#include <QAction>
#include <QApplication>
#include <QMainWindow>
#include <QMenuBar>

namespace ondrel {

namespace {
// The smallest content; the menu bar comes on top of it.
constexpr int minimumContentWidth = 900;
constexpr int minimumContentHeight = 540;
} // namespace

OndrelApp::OndrelApp()
{
    // The state object reads the settings, so the predecessor's data must be in place first.
    OndrelLegacyMigration::migrateUserDefaults();
    OndrelLegacyMigration::migrateApplicationSupport();
    m_appState = std::make_unique<AppState>();
    // The rounded font and the symbol font, before anything is drawn.
    platform::loadApplicationFonts();
    buildWindow();
    buildTray();
}

OndrelApp::~OndrelApp()
{
    // The tray and the window's views watch the state, so they go first.
    m_tray.reset();
    m_window.reset();
}

void OndrelApp::buildWindow()
{
    m_window = std::make_unique<QMainWindow>();
    m_window->setObjectName(QStringLiteral("OndrelMainWindow"));
    m_window->setWindowTitle(QStringLiteral("Ondrel"));
    auto *content = new ContentView(*m_appState, m_window.get());
    content->setMinimumSize(minimumContentWidth, minimumContentHeight);
    m_window->setCentralWidget(content);
    m_window->resize(1100, 720);

    QMenu *menu = m_window->menuBar()->addMenu(QStringLiteral("Ondrel"));
    QAction *about = menu->addAction(QStringLiteral("About Ondrel"));
    about->setMenuRole(QAction::NoRole);
    connect(about, &QAction::triggered, this, &OndrelApp::showAbout);
    QAction *settings = menu->addAction(QStringLiteral("Settings…"));
    settings->setMenuRole(QAction::NoRole);
    settings->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Comma));
    settings->setShortcutContext(Qt::ApplicationShortcut);
    connect(settings, &QAction::triggered, this, &OndrelApp::openSettings);
    QAction *quit = menu->addAction(QStringLiteral("Quit Ondrel"));
    quit->setMenuRole(QAction::NoRole);
    quit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    quit->setShortcutContext(Qt::ApplicationShortcut);
    connect(quit, &QAction::triggered, this, &OndrelApp::quit);

    QMenuBar *menuBar = m_window->menuBar();
    design::applyMenuBarLook(*menuBar, design::OndrelPalette::current());
    connect(content, &ContentView::lookChanged, menuBar,
            [menuBar] { design::applyMenuBarLook(*menuBar, design::OndrelPalette::current()); });
}

void OndrelApp::buildTray()
{
    m_tray = std::make_unique<OndrelTray>(
        *m_appState, OndrelTray::Commands{[this] { openSettings(); }, [this] { bringToFront(); }, [this] { quit(); }});
    // With a tray icon, closing the window leaves the server serving; without one, it quits. A
    // tray host can come (or go) after the start.
    const auto followTray = [](bool shown) { QApplication::setQuitOnLastWindowClosed(!shown); };
    connect(m_tray.get(), &OndrelTray::shownChanged, this, followTray);
    followTray(m_tray->isShown());
}

void OndrelApp::show()
{
    m_window->show();
}

void OndrelApp::openSettings()
{
    m_appState->setSelection(Section::settings);
    bringToFront();
}

void OndrelApp::showAbout()
{
    m_appState->setShowAbout(true);
}

void OndrelApp::bringToFront()
{
    // Un-minimized only: a maximized or full-screen window stays so.
    m_window->setWindowState(m_window->windowState() & ~Qt::WindowMinimized);
    m_window->show();
    m_window->raise();
    m_window->activateWindow();
}

void OndrelApp::quit()
{
    // Ends the event loop; main then destroys the application, whose state object stops the
    // server and its children.
    QCoreApplication::quit();
}

} // namespace ondrel
