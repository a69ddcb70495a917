#pragma once

#include <QObject>

#include <memory>

class QMainWindow;

namespace ondrel {

class AppState;
class OndrelTray;

// The application: runs the migrations, then owns the one state object, the main window and
// the tray icon.
class OndrelApp : public QObject {
    Q_OBJECT
public:
    OndrelApp();
    ~OndrelApp() override;

    AppState &appState() { return *m_appState; }
    QMainWindow &window() { return *m_window; }
    OndrelTray &tray() { return *m_tray; }

    void show();
    // The "Settings…" command: the Settings section, with the window brought forward.
    void openSettings();
    // The "About Ondrel" command.
    void showAbout();
    void bringToFront();
    // "Quit Ondrel", from the window's menu or the tray's.
    void quit();

private:
    void buildWindow();
    void buildTray();

    std::unique_ptr<AppState> m_appState;
    std::unique_ptr<QMainWindow> m_window;
    std::unique_ptr<OndrelTray> m_tray;
};

} // namespace ondrel
