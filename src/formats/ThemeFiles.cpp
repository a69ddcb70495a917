/*
 * Converts themes between JSON and the VeskTheme structs. The three public readers share one path:
 * parse checks the syntax, decodeThemes walks the array, and decodeTheme builds each entry from
 * decodePair and the typed value readers. Failure travels up that path as an empty optional, so
 * one bad field in one theme rejects the document and no partial result gets out. Writing goes the
 * other way through encodeTheme, which uses the same key table as decodeTheme, so the two stay in
 * step.
 */
#include "ThemeFiles.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>
#include <QVariant>

#include <cmath>

namespace ondrel::formats {
namespace {

// The pairs in field order, with their keys; reading and writing walk the same table.
struct PairField {
    const char *key;
    // A pointer to member: it names a field without a theme, and theme.*member then reaches that
    // field in a given theme.
    VeskThemeColourPair VeskThemeDefinition::*member;
};

// A colour pair without a row here is neither read nor written. Each row is also a required key
// for decodeTheme, so adding one makes theme lists stored without that key fail to load.
constexpr PairField pairFields[] = {
    {"wood", &VeskThemeDefinition::wood},         {"grain", &VeskThemeDefinition::grain},
    {"paper", &VeskThemeDefinition::paper},       {"accent", &VeskThemeDefinition::accent},
    {"secondary", &VeskThemeDefinition::secondary}, {"grid", &VeskThemeDefinition::grid},
    {"line", &VeskThemeDefinition::line},         {"strongLine", &VeskThemeDefinition::strongLine},
    {"highlight", &VeskThemeDefinition::highlight}, {"ink", &VeskThemeDefinition::ink},
};

std::optional<QJsonValue> parse(const QByteArray &bytes)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError)
        return std::nullopt;
    // Both root forms are passed on, since packs and libraries are objects while the stored list
    // is an array. The callers decide which one they accept.
    if (document.isObject())
        return QJsonValue(document.object());
    if (document.isArray())
        return QJsonValue(document.array());
    return std::nullopt;
}

std::optional<QString> requiredString(const QJsonObject &object, const char *key)
{
    // A missing key gives an undefined value, which fails the string test just as null or a number
    // does.
    const QJsonValue value = object.value(QLatin1StringView(key));
    if (!value.isString())
        return std::nullopt;
    return value.toString();
}

// A JSON number with no fractional part that fits a 64-bit signed integer.
std::optional<qint64> integerValue(const QJsonValue &value)
{
    if (!value.isDouble())
        return std::nullopt;
    const QVariant number = value.toVariant();
    if (number.typeId() == QMetaType::LongLong)
        return number.toLongLong();
    const double real = value.toDouble();
    // 2^63 itself does not fit; every double below it that is whole does.
    if (!std::isfinite(real) || std::trunc(real) != real || real < -9223372036854775808.0
        || real >= 9223372036854775808.0)
        return std::nullopt;
    return static_cast<qint64>(real);
}

std::optional<qint64> requiredInteger(const QJsonObject &object, const char *key)
{
    return integerValue(object.value(QLatin1StringView(key)));
}

// Absent and null read as none; the outer optional is empty when the value has another type.
template <typename T, typename Read>
std::optional<std::optional<T>> optionalValue(const QJsonObject &object, const char *key, Read read)
{
    const QJsonValue value = object.value(QLatin1StringView(key));
    // The returned empty std::optional<T> becomes a set outer optional with nothing inside,
    // meaning valid but absent. Returning std::nullopt here would report a failure instead and
    // make the key required.
    if (value.isUndefined() || value.isNull())
        return std::optional<T>();
    std::optional<T> result = read(value);
    // The value is present but has the wrong type, so the outer optional is left empty.
    if (!result)
        return std::nullopt;
    return std::optional<T>(std::move(result));
}

std::optional<VeskThemeColourPair> decodePair(const QJsonValue &value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject object = value.toObject();
    std::optional<QString> light = requiredString(object, "light");
    std::optional<QString> dark = requiredString(object, "dark");
    // Both appearances are required; neither stands in for the other.
    if (!light || !dark)
        return std::nullopt;
    return VeskThemeColourPair{*light, *dark};
}

std::optional<VeskThemeDefinition> decodeTheme(const QJsonValue &value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject object = value.toObject();
    VeskThemeDefinition theme;
    std::optional<QString> id = requiredString(object, "id");
    std::optional<QString> name = requiredString(object, "name");
    std::optional<QString> base = requiredString(object, "base");
    if (!id || !name || !base)
        return std::nullopt;
    theme.id = *id;
    theme.name = *name;
    theme.base = *base;

    const auto texture = optionalValue<QString>(object, "backgroundTexture", [](const QJsonValue &v) {
        return v.isString() ? std::optional<QString>(v.toString()) : std::nullopt;
    });
    const auto revision = optionalValue<qint64>(object, "revision", integerValue);
    // These test the outer optionals only. A theme without a texture or revision passes, since its
    // outer optional is set and just the inner one is empty.
    if (!texture || !revision)
        return std::nullopt;
    theme.backgroundTexture = *texture;
    theme.revision = *revision;

    for (const PairField &field : pairFields) {
        // A missing pair arrives as an undefined value, which decodePair rejects as not being an
        // object.
        std::optional<VeskThemeColourPair> pair = decodePair(object.value(QLatin1StringView(field.key)));
        if (!pair)
            return std::nullopt;
        theme.*field.member = *pair;
    }
    return theme;
}

std::optional<QList<VeskThemeDefinition>> decodeThemes(const QJsonValue &value)
{
    // An empty array is valid and gives an empty list, which callers can tell from the failure
    // result.
    if (!value.isArray())
        return std::nullopt;
    const QJsonArray array = value.toArray();
    QList<VeskThemeDefinition> themes;
    themes.reserve(array.size());
    for (const QJsonValue &entry : array) {
        // Entries are kept in file order, and the first one that fails ends the whole read.
        std::optional<VeskThemeDefinition> theme = decodeTheme(entry);
        if (!theme)
            return std::nullopt;
        themes.append(std::move(*theme));
    }
    return themes;
}

QJsonArray encodeThemes(const QList<VeskThemeDefinition> &themes)
{
    QJsonArray array;
    for (const VeskThemeDefinition &theme : themes)
        array.append(encodeTheme(theme));
    return array;
}

} // namespace

// The kind is only checked to be a string here, not compared with themePackKind. A result
// therefore shows that the shape fits, and the caller has to compare the kind. The version is
// likewise returned without a range check.
std::optional<VeskThemePackFile> decodeThemePack(const QByteArray &bytes)
{
    const std::optional<QJsonValue> root = parse(bytes);
    if (!root || !root->isObject())
        return std::nullopt;
    const QJsonObject object = root->toObject();
    VeskThemePackFile pack;
    std::optional<QString> kind = requiredString(object, "kind");
    std::optional<qint64> version = requiredInteger(object, "version");
    std::optional<QString> id = requiredString(object, "id");
    std::optional<QString> name = requiredString(object, "name");
    std::optional<QString> subtitle = requiredString(object, "subtitle");
    std::optional<QList<VeskThemeDefinition>> themes = decodeThemes(object.value(QLatin1StringView("themes")));
    // All fields are read before this single test, so the order of the reads above does not
    // matter.
    if (!kind || !version || !id || !name || !subtitle || !themes)
        return std::nullopt;
    pack.kind = *kind;
    pack.version = *version;
    pack.id = *id;
    pack.name = *name;
    pack.subtitle = *subtitle;
    pack.themes = std::move(*themes);
    return pack;
}

std::optional<VeskThemeLibraryFile> decodeThemeLibrary(const QByteArray &bytes)
{
    const std::optional<QJsonValue> root = parse(bytes);
    if (!root || !root->isObject())
        return std::nullopt;
    const QJsonObject object = root->toObject();
    std::optional<qint64> version = requiredInteger(object, "version");
    std::optional<QList<VeskThemeDefinition>> themes = decodeThemes(object.value(QLatin1StringView("themes")));
    if (!version || !themes)
        return std::nullopt;
    return VeskThemeLibraryFile{*version, std::move(*themes)};
}

std::optional<QList<VeskThemeDefinition>> decodeThemeList(const QByteArray &bytes)
{
    const std::optional<QJsonValue> root = parse(bytes);
    if (!root)
        return std::nullopt;
    // An object root passes parse but fails the array test in decodeThemes, so a pack or library
    // is not taken for a stored list.
    return decodeThemes(*root);
}

// The result has the form decodeThemeList reads, and no themes give "[]", which reads back as an
// empty list.
QByteArray encodeThemeList(const QList<VeskThemeDefinition> &themes)
{
    return QJsonDocument(encodeThemes(themes)).toJson(QJsonDocument::Compact);
}

QJsonObject encodeTheme(const VeskThemeDefinition &theme)
{
    QJsonObject object{
        {QStringLiteral("id"), theme.id},
        {QStringLiteral("name"), theme.name},
        {QStringLiteral("base"), theme.base},
    };
    // Leaving the key out reads back as none. A texture that is set but empty is still written, as
    // "", so the two states stay distinct after a round trip.
    if (theme.backgroundTexture)
        object.insert(QStringLiteral("backgroundTexture"), *theme.backgroundTexture);
    // The revision goes in as a 64-bit integer, not as a double, so large values keep their last
    // digits.
    if (theme.revision)
        object.insert(QStringLiteral("revision"), *theme.revision);
    for (const PairField &field : pairFields) {
        const VeskThemeColourPair &pair = theme.*field.member;
        object.insert(QLatin1StringView(field.key),
                      QJsonObject{{QStringLiteral("light"), pair.light}, {QStringLiteral("dark"), pair.dark}});
    }
    return object;
}

} // namespace ondrel::formats
