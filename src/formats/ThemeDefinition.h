#pragma once

#include <QString>

#include <optional>

namespace ondrel {

// One theme colour in both appearances, each "#" and six hexadecimal digits.
struct VeskThemeColourPair {
    QString light;
    QString dark;

    friend bool operator==(const VeskThemeColourPair &, const VeskThemeColourPair &) = default;
};

// One imported theme, as theme files carry it and as the theme store keeps it.
struct VeskThemeDefinition {
    QString id;
    QString name;
    QString base;
    std::optional<QString> backgroundTexture;
    std::optional<qint64> revision;
    VeskThemeColourPair wood;
    VeskThemeColourPair grain;
    VeskThemeColourPair paper;
    VeskThemeColourPair accent;
    VeskThemeColourPair secondary;
    VeskThemeColourPair grid;
    VeskThemeColourPair line;
    VeskThemeColourPair strongLine;
    VeskThemeColourPair highlight;
    VeskThemeColourPair ink;

    friend bool operator==(const VeskThemeDefinition &, const VeskThemeDefinition &) = default;
};

} // namespace ondrel
