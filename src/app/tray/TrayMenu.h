#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace ondrel {

class AppState;

// What the tray icon and its menu are drawn from.
struct TrayInput {
    bool serverRunning = false;
    int activeViewerCount = 0;
    QString activeTranscodeText;
    bool hasMovieFolders = false;

    static TrayInput from(const AppState &state);
};

// The tray icon: a symbol, with the viewer count beside it while anyone watches.
struct TrayLabel {
    QString symbol;
    std::optional<int> count;

    bool operator==(const TrayLabel &) const = default;
};

TrayLabel trayLabel(const TrayInput &input);

enum class TrayAction { none, openLocalLibrary, restartServer, stopServer, startServer, settings, quit };

struct TrayMenuItem {
    enum class Kind { text, caption, divider, button };

    Kind kind = Kind::text;
    QString text;
    bool visible = true;
    bool enabled = true;
    TrayAction action = TrayAction::none;
};

// Every item of the tray menu, hidden ones included, always in the same order, so that a menu
// that is open while the state changes keeps its place. Text lines are not clickable.
QList<TrayMenuItem> trayMenuItems(const TrayInput &input);

// "1 active viewer", "3 active viewers".
QString activeViewersText(int count);

} // namespace ondrel
