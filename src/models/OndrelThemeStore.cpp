/*
 * Turns the bytes of a theme file into a stored theme list and reads that list back. An import
 * decodes, validates and only then writes two settings, the list and the active id, which the
 * readers look up under the same keys. The two are stored apart and selectTheme does not check its
 * id against the list, so an active id may match no theme.
 */
#include "OndrelThemeStore.h"

#include "SettingsKeys.h"
#include "formats/ThemeFiles.h"
#include "platform/OndrelError.h"
#include "platform/SettingsStore.h"

#include <QRegularExpression>

namespace ondrel {
namespace {

const QString errorDomain = QStringLiteral("OndrelThemes");

// The 21 colour texts of a theme, in the order they are checked.
QStringList colourTexts(const VeskThemeDefinition &theme)
{
    // One base colour and a light and a dark one for each of ten pairs: 1 + 10 × 2 = 21.
    QStringList texts{theme.base};
    for (const VeskThemeColourPair *pair : {&theme.wood, &theme.grain, &theme.paper, &theme.accent, &theme.secondary,
                                            &theme.grid, &theme.line, &theme.strongLine, &theme.highlight, &theme.ink})
        texts << pair->light << pair->dark;
    return texts;
}

// One bad theme refuses the whole list, and the first fault found decides the error. Ids are not
// compared with each other.
void validate(const QList<VeskThemeDefinition> &themes)
{
    if (themes.isEmpty())
        throw OndrelError(errorDomain, 2, QStringLiteral("The theme file contains no themes."));
    for (const VeskThemeDefinition &theme : themes) {
        if (theme.id.isEmpty() || theme.name.isEmpty())
            throw OndrelError(errorDomain, 3, QStringLiteral("A theme is missing its ID or name."));
        // The whole text must match: "$" alone would also accept a trailing newline.
        const QRegularExpression colour(QRegularExpression::anchoredPattern(QStringLiteral("#[0-9A-Fa-f]{6}")));
        // "#1a2B3c" passes; "#fff", "1a2B3c" and an empty text do not.
        for (const QString &text : colourTexts(theme)) {
            if (!colour.match(text).hasMatch())
                throw OndrelError(errorDomain, 4, theme.name + QStringLiteral(" contains an invalid colour value."));
        }
    }
}

} // namespace

void OndrelThemeStore::throwUnreadableFile()
{
    throw OndrelError(errorDomain, 1, QStringLiteral("This is not a Kimbra Theme Pack or VeskThemes.json file."));
}

QList<VeskThemeDefinition> OndrelThemeStore::importedThemes(const platform::SettingsStore &settings)
{
    const std::optional<QByteArray> data = settings.data(keys::importedThemes);
    if (!data)
        return {};
    // Stored data that no longer decodes reads as an empty list, not as an error.
    return formats::decodeThemeList(*data).value_or(QList<VeskThemeDefinition>());
}

std::optional<QString> OndrelThemeStore::activeThemeID(const platform::SettingsStore &settings)
{
    std::optional<QString> id = settings.string(keys::activeThemeID);
    if (!id || id->isEmpty())
        return std::nullopt;
    return id;
}

std::optional<VeskThemeDefinition> OndrelThemeStore::activeTheme(const platform::SettingsStore &settings)
{
    const std::optional<QString> id = activeThemeID(settings);
    if (!id)
        return std::nullopt;
    // An active id without a matching theme ends the loop and gives none, the same answer as no
    // selection.
    for (const VeskThemeDefinition &theme : importedThemes(settings)) {
        if (theme.id.compare(*id, Qt::CaseInsensitive) == 0)
            return theme;
    }
    return std::nullopt;
}

void OndrelThemeStore::selectTheme(platform::SettingsStore &settings, const std::optional<QString> &id)
{
    if (id && !id->isEmpty())
        settings.set(keys::activeThemeID, *id);
    else
        settings.remove(keys::activeThemeID);
}

QList<VeskThemeDefinition> OndrelThemeStore::importThemeData(platform::SettingsStore &settings,
                                                             const QByteArray &data)
{
    // Checked here too, since the data may come from a reader that stops one byte past the limit
    // instead of failing.
    if (data.size() > maximumThemeFileSize)
        throwUnreadableFile();
    QList<VeskThemeDefinition> themes;
    // Decoding as a pack is not enough: a pack of another kind is still tried as a library before
    // the data is refused.
    if (std::optional<formats::VeskThemePackFile> pack = formats::decodeThemePack(data);
        pack && pack->kind == formats::themePackKind) {
        themes = std::move(pack->themes);
    } else if (std::optional<formats::VeskThemeLibraryFile> library = formats::decodeThemeLibrary(data)) {
        themes = std::move(library->themes);
    } else {
        throwUnreadableFile();
    }
    // Must stay ahead of both writes, so that a refused file leaves the earlier list and selection
    // in place. It also guarantees the first() below an element.
    validate(themes);

    settings.set(keys::importedThemes, formats::encodeThemeList(themes));
    // Replaces the earlier selection, which might not be among the new themes.
    settings.set(keys::activeThemeID, themes.first().id);
    return themes;
}

} // namespace ondrel
