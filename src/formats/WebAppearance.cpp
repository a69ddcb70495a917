/*
 * Builds the JSON bytes from its arguments alone and leaves writing them to the caller.
 */
#include "WebAppearance.h"

#include "ThemeFiles.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace ondrel::formats {

QByteArray webAppearanceFile(bool followsVeskTheme, const QString &activeThemeID,
                             const QList<VeskThemeDefinition> &importedThemes)
{
    QJsonObject object{
        {QStringLiteral("mode"), followsVeskTheme ? QStringLiteral("vesk") : QStringLiteral("default")},
        {QStringLiteral("activeThemeID"), activeThemeID},
    };
    // An id that matches no imported theme leaves "theme" out while "mode" stays "vesk", so the
    // mode alone does not tell whether a theme is there. With duplicate ids the first match wins.
    if (followsVeskTheme && !activeThemeID.isEmpty()) {
        for (const VeskThemeDefinition &theme : importedThemes) {
            if (theme.id == activeThemeID) {
                object.insert(QStringLiteral("theme"), encodeTheme(theme));
                break;
            }
        }
    }
    // QJsonObject keeps its keys sorted, at every level.
    return QJsonDocument(object).toJson(QJsonDocument::Indented);
}

} // namespace ondrel::formats
