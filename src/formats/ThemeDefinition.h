#pragma once

#include <QHashFunctions>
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

inline size_t qHash(const VeskThemeColourPair &pair, size_t seed = 0)
{
    return qHashMulti(seed, pair.light, pair.dark);
}

inline size_t qHash(const VeskThemeDefinition &theme, size_t seed = 0)
{
    // An optional hashes a presence marker first, so an absent value differs from every present one.
    seed = qHashMulti(seed, theme.id, theme.name, theme.base, theme.backgroundTexture.has_value());
    if (theme.backgroundTexture)
        seed = qHashMulti(seed, *theme.backgroundTexture);
    seed = qHashMulti(seed, theme.revision.has_value());
    if (theme.revision)
        seed = qHashMulti(seed, *theme.revision);
    return qHashMulti(seed, theme.wood, theme.grain, theme.paper, theme.accent, theme.secondary, theme.grid,
                      theme.line, theme.strongLine, theme.highlight, theme.ink);
}

} // namespace ondrel
