#include "OndrelThemeStore.h"

#include "SettingsKeys.h"
#include "platform/SettingsStore.h"

namespace ondrel {

QList<VeskThemeDefinition> OndrelThemeStore::importedThemes(const platform::SettingsStore &)
{
    // Theme import arrives with the theme formats; until then no theme is stored.
    return {};
}

std::optional<QString> OndrelThemeStore::activeThemeID(const platform::SettingsStore &settings)
{
    std::optional<QString> id = settings.string(keys::activeThemeID);
    if (!id || id->isEmpty())
        return std::nullopt;
    return id;
}

} // namespace ondrel
