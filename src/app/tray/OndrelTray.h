#pragma once

#include "TrayMenu.h"

#include <QList>
#include <QObject>

#include <functional>
#include <memory>
#include <optional>

class QAction;
class QMenu;
class QSystemTrayIcon;

namespace ondrel {

class AppState;
class StateObserver;

namespace platform {
class StatusNotifierHost;
}

// The tray icon and its menu. Both are redrawn from the state after every change; the tray keeps
// no state of its own. The icon is made when a StatusNotifier host is there, at start or later;
// without one nothing is shown.
class OndrelTray : public QObject {
    Q_OBJECT
public:
    // What the application does for the commands that concern its window and its life.
    struct Commands {
        std::function<void()> openSettings;
        // Activating the icon (a left click).
        std::function<void()> bringToFront;
        std::function<void()> quit;
    };

    OndrelTray(AppState &state, Commands commands, QObject *parent = nullptr);
    ~OndrelTray() override;

    // Whether a tray host shows the icon.
    bool isShown() const;
    QMenu &menu() { return *m_menu; }

signals:
    void shownChanged(bool shown);

private:
    void followHost(bool present);
    void buildMenu();
    void redraw();
    void trigger(TrayAction action);

    AppState &m_state;
    Commands m_commands;
    std::unique_ptr<QMenu> m_menu;
    QSystemTrayIcon *m_icon = nullptr;
    QList<QAction *> m_actions;
    std::optional<TrayLabel> m_drawnLabel;
    StateObserver *m_observer = nullptr;
    platform::StatusNotifierHost *m_host = nullptr;
};

} // namespace ondrel
