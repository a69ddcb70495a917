/*
 * Pairs states of the tray with the menu text expected for each, in a notation that a test can
 * compare as plain lists. trayMenuLine turns one real menu item into that notation, and
 * trayMenuCases supplies the inputs and the expected lines. The two must keep the same markers,
 * "---" and " [off]", or the comparison fails for reasons that have nothing to do with the menu.
 */
#pragma once

#include "app/tray/TrayMenu.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace ondrel::test {

// One state of the tray and the menu a user sees for it: visible items only, a divider as "---",
// an item that cannot be chosen marked " [off]".
struct TrayMenuCase {
    const char *name;
    TrayInput input;
    QStringList expected;
};

inline QString trayMenuLine(const QString &label, bool divider, bool enabled)
{
    // Checked first, so a divider's label and enabled state play no part.
    if (divider)
        return QStringLiteral("---");
    return enabled ? label : label + QStringLiteral(" [off]");
}

inline const QList<TrayMenuCase> &trayMenuCases()
{
    const QString idle = QStringLiteral("Idle");
    // Begins with the divider, so a case puts its status lines in front and appends this list
    // unchanged.
    const QStringList runningActions = {"---", "Open Local Library", "Restart Server", "Stop Server",
                                        "---", "Settings…", "Quit Ondrel"};
    // Built once, at the first call; the reference handed out stays valid until the process ends.
    // In each input the values are: server running, viewer count, transcode text, and whether
    // there are movie folders.
    static const QList<TrayMenuCase> cases = {
        {"stopped without folders",
         {false, 0, idle, false},
         {"Ondrel is stopped [off]", "---", "Open Local Library [off]", "Start Server [off]", "---", "Settings…",
          "Quit Ondrel"}},
        {"stopped with folders",
         {false, 0, idle, true},
         {"Ondrel is stopped [off]", "---", "Open Local Library [off]", "Start Server", "---", "Settings…",
          "Quit Ondrel"}},
        {"running, no viewer", {true, 0, idle, true}, QStringList{"Ondrel is running [off]"} + runningActions},
        {"one viewer",
         {true, 1, idle, true},
         QStringList{"Ondrel is running [off]", "1 active viewer [off]"} + runningActions},
        {"three viewers",
         {true, 3, idle, true},
         QStringList{"Ondrel is running [off]", "3 active viewers [off]"} + runningActions},
        {"a transcode line",
         {true, 1, QStringLiteral("Alien & Aliens: 1080p → 720p"), true},
         QStringList{"Ondrel is running [off]", "1 active viewer [off]", "Alien & Aliens: 1080p → 720p [off]"}
             + runningActions},
        {"a transcode text of three lines keeps two",
         {true, 0, QStringLiteral("Alien: 720p\nHeat: 480p\nRonin: 480p"), true},
         QStringList{"Ondrel is running [off]", "Alien: 720p\nHeat: 480p [off]"} + runningActions},
        {"an empty transcode text is shown",
         {false, 0, QString(), true},
         {"Ondrel is stopped [off]", " [off]", "---", "Open Local Library [off]", "Start Server", "---",
          "Settings…", "Quit Ondrel"}},
        {"\"idle\" is not \"Idle\"",
         {false, 0, QStringLiteral("idle"), false},
         {"Ondrel is stopped [off]", "idle [off]", "---", "Open Local Library [off]", "Start Server [off]", "---",
          "Settings…", "Quit Ondrel"}},
    };
    return cases;
}

} // namespace ondrel::test
