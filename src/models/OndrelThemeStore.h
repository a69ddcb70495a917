#pragma once

#include "formats/ThemeDefinition.h"

#include <QByteArray>
#include <QList>

#include <optional>

namespace ondrel {

namespace platform {
class SettingsStore;
}

// Keeps the imported themes and the active theme id in the settings store, and validates theme
// files before anything is stored. Holds nothing itself: every call reads the store afresh.
class OndrelThemeStore {
public:
    // Theme files larger than this are refused as unreadable rather than read whole.
    static constexpr qint64 maximumThemeFileSize = 1024 * 1024;

    // The themes of the last successful import, in file order; empty when nothing decodes.
    static QList<VeskThemeDefinition> importedThemes(const platform::SettingsStore &settings);
    // None when absent or empty.
    static std::optional<QString> activeThemeID(const platform::SettingsStore &settings);
    // The first imported theme whose id equals the active id ignoring letter case.
    static std::optional<VeskThemeDefinition> activeTheme(const platform::SettingsStore &settings);
    // Stores the id; none or an empty id removes it (the built-in look).
    static void selectTheme(platform::SettingsStore &settings, const std::optional<QString> &id);

    // Validates a theme pack or theme library file, replaces the stored list with its themes and
    // makes the first one active. Throws OndrelError of the domain "OndrelThemes" (codes 1-4) and
    // then has changed nothing.
    static QList<VeskThemeDefinition> importThemeData(platform::SettingsStore &settings, const QByteArray &data);

    // The error of a file that is neither form (code 1), also used for one too large to read.
    [[noreturn]] static void throwUnreadableFile();
};

} // namespace ondrel
