#pragma once

#include "ThemeDefinition.h"

#include <QByteArray>
#include <QList>

namespace ondrel::formats {

// The content of "web-theme.json", which tells the web library how to look: "mode" ("vesk" or
// "default"), "activeThemeID", and, when following is on, the active theme (matched by exact id)
// under "theme". Pretty-printed with every object's keys sorted. Theme texts only ever appear as
// JSON string values.
QByteArray webAppearanceFile(bool followsVeskTheme, const QString &activeThemeID,
                             const QList<VeskThemeDefinition> &importedThemes);

} // namespace ondrel::formats
