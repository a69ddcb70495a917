#pragma once

#include "formats/ThemeDefinition.h"

#include <QList>

#include <optional>

namespace ondrel {

namespace platform {
class SettingsStore;
}

// Keeps the imported themes and the active theme id in the settings store.
class OndrelThemeStore {
public:
    static QList<VeskThemeDefinition> importedThemes(const platform::SettingsStore &settings);
    // None when absent or empty.
    static std::optional<QString> activeThemeID(const platform::SettingsStore &settings);
};

} // namespace ondrel
