#pragma once

#include "ThemeDefinition.h"

#include <QByteArray>
#include <QJsonObject>
#include <QList>

#include <optional>

namespace ondrel::formats {

// A theme pack exported by the Kimbra theme editor. Only "themes" is used; the other keys
// must be present with their types for the file to count as a pack.
struct VeskThemePackFile {
    QString kind; // a pack only when exactly "vesk-theme-pack"
    qint64 version = 0;
    QString id;
    QString name;
    QString subtitle;
    QList<VeskThemeDefinition> themes;
};

// The editor's whole theme library ("VeskThemes.json").
struct VeskThemeLibraryFile {
    qint64 version = 0;
    QList<VeskThemeDefinition> themes;
};

inline constexpr QLatin1StringView themePackKind{"vesk-theme-pack"};

// Readers: none when the bytes are not a JSON object of that form. Keys are matched exactly;
// unknown keys are ignored; a missing, null or mistyped required key fails the whole document;
// an optional key may be missing or null. Strings are taken as they are.
std::optional<VeskThemePackFile> decodeThemePack(const QByteArray &bytes);
std::optional<VeskThemeLibraryFile> decodeThemeLibrary(const QByteArray &bytes);

// The stored theme list: a JSON array of theme definitions.
std::optional<QList<VeskThemeDefinition>> decodeThemeList(const QByteArray &bytes);
// Compact JSON; optional keys only when present.
QByteArray encodeThemeList(const QList<VeskThemeDefinition> &themes);

// One definition as a JSON object, optional keys only when present.
QJsonObject encodeTheme(const VeskThemeDefinition &theme);

} // namespace ondrel::formats
