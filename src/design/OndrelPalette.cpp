/*
 * Turns theme colour strings, or a built-in set of colours, into the palettes that widgets draw
 * with. A theme's text passes through veskHex(), a value that does not convert takes a platform
 * colour, and text colours are then derived from the filled palette. resolve() keeps each result
 * in a list, and activate() points the shared current palette at one of its entries, which
 * current() hands out by reference. widgetPalette() translates a palette into Qt's roles for
 * ordinary controls.
 */
#include "OndrelPalette.h"

#include "Contrast.h"

#include <QHash>
#include <QTextBoundaryFinder>

#include <list>

namespace ondrel::design {
namespace {

QColor rgb(double red, double green, double blue)
{
    return QColor::fromRgbF(float(red), float(green), float(blue));
}

QColor rgb255(int red, int green, int blue, double opacity = 1.0)
{
    QColor color(red, green, blue);
    color.setAlphaF(float(opacity));
    return color;
}

// Counts characters as a reader sees them, not UTF-16 units: a letter with a combining accent is
// one. toNextBoundary() returns -1 at the end, which stops the loop, so empty text gives 0.
qsizetype graphemeCount(QStringView text)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text.toString());
    qsizetype count = 0;
    while (finder.toNextBoundary() > 0)
        ++count;
    return count;
}

// Reads an optional sign and then hex digits up to the end; empty text, a lone sign or any other
// character gives none. There is no overflow check here: veskHex() admits six characters first, so
// the largest value is 0xffffff.
std::optional<qint64> parseHex(QStringView text)
{
    qsizetype index = 0;
    bool negative = false;
    if (!text.isEmpty() && (text.front() == u'+' || text.front() == u'-')) {
        negative = text.front() == u'-';
        index = 1;
    }
    if (index >= text.size())
        return std::nullopt;
    const auto digitValue = [](QChar c) {
        const char16_t u = c.unicode();
        if (u >= u'0' && u <= u'9')
            return int(u - u'0');
        if (u >= u'a' && u <= u'f')
            return int(u - u'a' + 10);
        if (u >= u'A' && u <= u'F')
            return int(u - u'A' + 10);
        return -1;
    };
    qint64 value = 0;
    for (; index < text.size(); ++index) {
        const int digit = digitValue(text[index]);
        if (digit < 0)
            return std::nullopt;
        value = value * 16 + digit;
    }
    return negative ? -value : value;
}

QColor themedColour(const VeskThemeColourPair &pair, bool dark, const QColor &fallback)
{
    return veskHex(dark ? pair.dark : pair.light).value_or(fallback);
}

struct CacheEntry {
    std::optional<VeskThemeDefinition> theme;
    OndrelPalette palette;
};

std::list<CacheEntry> &paletteCache()
{
    static std::list<CacheEntry> cache;
    return cache;
}

// Points into paletteCache(), so it owns nothing; null until current() or activate() first runs.
const OndrelPalette *&currentPalette()
{
    static const OndrelPalette *palette = nullptr;
    return palette;
}

} // namespace

const SemanticColors &SemanticColors::forScheme(bool dark)
{
    // The values are positional and follow the field order of SemanticColors: four label and
    // separator colours, then green, orange, red, brown and gray. Reordering the fields would
    // silently swap colours.
    static const SemanticColors light{
        rgb255(0, 0, 0, 0.85),      rgb255(0, 0, 0, 0.5),    rgb255(0, 0, 0, 0.26),
        rgb255(0, 0, 0, 0.1),       rgb255(40, 205, 65),     rgb255(255, 149, 0),
        rgb255(255, 59, 48),        rgb255(162, 132, 94),    rgb255(142, 142, 147),
    };
    static const SemanticColors darkColors{
        rgb255(255, 255, 255, 0.85), rgb255(255, 255, 255, 0.55), rgb255(255, 255, 255, 0.25),
        rgb255(255, 255, 255, 0.1),  rgb255(50, 215, 75),         rgb255(255, 159, 10),
        rgb255(255, 69, 58),         rgb255(172, 142, 104),       rgb255(152, 152, 157),
    };
    return dark ? darkColors : light;
}

std::optional<QColor> veskHex(QStringView text)
{
    while (!text.isEmpty() && text.front() == u'#')
        text = text.sliced(1);
    while (!text.isEmpty() && text.back() == u'#')
        text.chop(1);
    // A sign counts as one of the six, so "+12345" passes and yields 0x012345, the colour (1, 35,
    // 69), while "#fff" yields none.
    if (graphemeCount(text) != 6)
        return std::nullopt;
    const std::optional<qint64> value = parseHex(text);
    if (!value)
        return std::nullopt;
    // A negative number contributes its two's-complement bits.
    const quint64 bits = static_cast<quint64>(*value);
    // Cuts the low 24 bits into three bytes; "-00001" is -1, whose bits are all set, and gives
    // white.
    return QColor::fromRgb(int((bits >> 16) & 0xff), int((bits >> 8) & 0xff), int(bits & 0xff));
}

QColor withOpacity(QColor color, qreal opacity)
{
    color.setAlphaF(float(color.alphaF() * opacity));
    return color;
}

OndrelPalette::OndrelPalette(bool isDark)
    : backgroundTexture(QStringLiteral("wood"))
    , dark(isDark)
{
    if (dark) {
        wood = rgb(0.14, 0.15, 0.13);
        grain = rgb(0.70, 0.63, 0.54);
        paper = rgb(0.15, 0.19, 0.17);
        accent = rgb(0.30, 0.44, 0.41);
        secondary = rgb(0.64, 0.71, 0.67);
        line = rgb(0.29, 0.38, 0.33);
        highlight = rgb(0.20, 0.30, 0.25);
        ink = rgb(0.87, 0.91, 0.88);
    } else {
        wood = rgb(0.91, 0.87, 0.82);
        grain = rgb(0.52, 0.42, 0.31);
        paper = rgb(0.98, 0.97, 0.93);
        accent = rgb(0.30, 0.44, 0.41);
        secondary = rgb(0.35, 0.42, 0.38);
        line = rgb(0.78, 0.82, 0.78);
        highlight = rgb(0.86, 0.91, 0.87);
        ink = rgb(0.20, 0.28, 0.25);
    }
    // Comes last because TextColors::on() is handed this palette, whose colours must be set by
    // then.
    m_text = TextColors::on(*this, paper);
}

OndrelPalette::OndrelPalette(const VeskThemeDefinition &theme, bool isDark)
    : backgroundTexture(theme.backgroundTexture ? theme.backgroundTexture->toLower() : QStringLiteral("wood"))
    , dark(isDark)
{
    // Fallbacks come from the platform table, not from the built-in look: in the light appearance
    // an unreadable wood becomes (162, 132, 94).
    const SemanticColors &platform = SemanticColors::forScheme(dark);
    wood = themedColour(theme.wood, dark, platform.brown);
    grain = themedColour(theme.grain, dark, platform.secondaryLabel);
    paper = themedColour(theme.paper, dark, Qt::white);
    accent = themedColour(theme.accent, dark, platform.green);
    secondary = themedColour(theme.secondary, dark, platform.secondaryLabel);
    line = themedColour(theme.line, dark, platform.gray);
    highlight = themedColour(theme.highlight, dark, withOpacity(platform.gray, 0.2));
    ink = themedColour(theme.ink, dark, platform.label);
    m_text = TextColors::on(*this, paper);
}

OndrelPalette OndrelPalette::make(const std::optional<VeskThemeDefinition> &theme, bool dark)
{
    return theme ? OndrelPalette(*theme, dark) : OndrelPalette(dark);
}

// A linear search by appearance and theme; a miss builds the palette and appends it. Entries are
// not removed, so the list grows by one for each new pair.
const OndrelPalette &OndrelPalette::resolve(const std::optional<VeskThemeDefinition> &theme, bool dark)
{
    std::list<CacheEntry> &cache = paletteCache();
    for (const CacheEntry &entry : cache) {
        if (entry.palette.dark == dark && entry.theme == theme)
            return entry.palette;
    }
    // Entries stay put in a list, so references handed out remain valid.
    cache.push_back(CacheEntry{theme, make(theme, dark)});
    return cache.back().palette;
}

const OndrelPalette &OndrelPalette::current()
{
    // Before the first activate(), the light built-in look is used.
    if (!currentPalette())
        currentPalette() = &resolve(std::nullopt, false);
    return *currentPalette();
}

// Swaps the pointer and repaints nothing; widgets show the new colours when they next paint and
// call current() again. References taken earlier still refer to the old palette.
void OndrelPalette::activate(const std::optional<VeskThemeDefinition> &theme, bool dark)
{
    currentPalette() = &resolve(theme, dark);
}

QPalette OndrelPalette::widgetPalette() const
{
    const SemanticColors &platform = semantic();
    QPalette palette;
    // Both groups get the same text colours, so text does not change when its window loses focus.
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
        palette.setColor(group, QPalette::WindowText, m_text.primary);
        palette.setColor(group, QPalette::Text, m_text.primary);
        palette.setColor(group, QPalette::ButtonText, m_text.primary);
        palette.setColor(group, QPalette::BrightText, m_text.primary);
        palette.setColor(group, QPalette::PlaceholderText, m_text.secondary);
    }
    // Disabled text is set for its own group; the calls below without a group write all three
    // groups, so these text roles must stay out of them.
    palette.setColor(QPalette::Disabled, QPalette::WindowText, platform.tertiaryLabel);
    palette.setColor(QPalette::Disabled, QPalette::Text, platform.tertiaryLabel);
    palette.setColor(QPalette::Disabled, QPalette::ButtonText, platform.tertiaryLabel);
    // Screens lie on paper: whatever fills its background fills it with paper.
    palette.setColor(QPalette::Window, paper);
    palette.setColor(QPalette::Base, paper);
    palette.setColor(QPalette::AlternateBase, highlight);
    palette.setColor(QPalette::Button, paper);
    palette.setColor(QPalette::Highlight, accent);
    // Selected text stands on the accent.
    palette.setColor(QPalette::HighlightedText, legibleText(dark ? ink : paper, accent));
    palette.setColor(QPalette::Link, accent);
    palette.setColor(QPalette::LinkVisited, accent);
    palette.setColor(QPalette::ToolTipBase, paper);
    palette.setColor(QPalette::ToolTipText, m_text.primary);
    palette.setColor(QPalette::Light, paper.lighter(110));
    palette.setColor(QPalette::Midlight, line.lighter(105));
    palette.setColor(QPalette::Mid, line);
    palette.setColor(QPalette::Dark, line.darker(130));
    palette.setColor(QPalette::Shadow, QColor(0, 0, 0, 80));
    return palette;
}

} // namespace ondrel::design
