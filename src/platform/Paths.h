#pragma once

#include <QString>

namespace ondrel::platform {

// Where Ondrel keeps and finds its files. Tests point both folders at a temporary tree.
class Paths {
public:
    // The user's data location ($XDG_DATA_HOME, normally ~/.local/share).
    static QString applicationSupportFolder();
    // applicationSupportFolder() + "/Ondrel", unless overridden.
    static QString dataFolder();
    static void setDataFolderOverride(const QString &folder);

    // "<prefix>/share/ondrel" for an installed build, "<build dir>/resources" in the build tree.
    // Empty when neither exists.
    static QString resourcesFolder();
    static void setResourcesFolderOverride(const QString &folder);
    // The hicolor icon theme folder holding the application icon: "<resources>/icons/hicolor" in
    // the build tree, "<prefix>/share/icons/hicolor" installed. Empty when neither exists.
    static QString iconThemeFolder();

    // $XDG_CONFIG_HOME/Ondrel/Ondrel.json
    static QString settingsFile();
    // The predecessor application's settings file and data folder.
    static QString predecessorSettingsFile();
    static QString predecessorDataFolder();

    // $XDG_RUNTIME_DIR, else the temporary folder.
    static QString runtimeFolder();

    // Creates dataFolder() with owner-only access when it does not exist yet, then the
    // sub-folder and its parents. Returns false when a folder cannot be made.
    static bool makeDataSubfolder(const QString &subfolderPath, QString *error = nullptr);
};

} // namespace ondrel::platform
