#pragma once

#include <QObject>

#include <memory>

class QMainWindow;

namespace ondrel {

class AppState;

// The application: runs the migrations, then owns the one state object and the main window.
class OndrelApp : public QObject {
    Q_OBJECT
public:
    OndrelApp();
    ~OndrelApp() override;

    AppState &appState() { return *m_appState; }
    QMainWindow &window() { return *m_window; }

    void show();
    // The "Settings…" command: the Settings section, with the window brought forward.
    void openSettings();
    // The "About Ondrel" command.
    void showAbout();
    void bringToFront();

private:
    void buildWindow();

    std::unique_ptr<AppState> m_appState;
    std::unique_ptr<QMainWindow> m_window;
};

} // namespace ondrel
