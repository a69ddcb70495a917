#pragma once

#include "TextColors.h"
#include "formats/ThemeDefinition.h"

#include <QColor>
#include <QPalette>
#include <QString>

#include <optional>

namespace ondrel::design {

// The desktop's fixed colours (text, green, orange, …), one table per appearance.
struct SemanticColors {
    QColor label;          // primary text
    QColor secondaryLabel; // secondary text
    QColor tertiaryLabel;
    QColor separator;
    QColor green;
    QColor orange;
    QColor red;
    QColor brown;
    QColor gray;

    static const SemanticColors &forScheme(bool dark);
};

// Makes a colour of "#rrggbb": "#" runs at both ends are dropped, then exactly six characters
// must remain and read as one base-16 number (a leading sign allowed). None otherwise.
std::optional<QColor> veskHex(QStringView text);

// The colours of one appearance, from the active theme or the built-in look.
class OndrelPalette {
public:
    QColor wood;
    QColor grain;
    QColor paper;
    QColor accent;
    QColor secondary;
    QColor line;
    QColor highlight;
    QColor ink;
    QString backgroundTexture;
    bool dark = false;

    // The built-in look.
    explicit OndrelPalette(bool dark);
    // A theme's colours; a value that does not convert falls back per field.
    OndrelPalette(const VeskThemeDefinition &theme, bool dark);
    // The theme's palette when there is one, else the built-in one.
    static OndrelPalette make(const std::optional<VeskThemeDefinition> &theme, bool dark);

    // Built once per (theme, appearance) and kept, so drawing never decodes themes.
    static const OndrelPalette &resolve(const std::optional<VeskThemeDefinition> &theme, bool dark);
    // The palette every themed widget draws with; the content frame sets it when it builds.
    static const OndrelPalette &current();
    static void activate(const std::optional<VeskThemeDefinition> &theme, bool dark);

    const SemanticColors &semantic() const { return SemanticColors::forScheme(dark); }
    // The colours of text on the paper, each legible there.
    const TextColors &text() const { return m_text; }
    // Qt's palette for text and controls: ink text, accent tint, paper fields.
    QPalette widgetPalette() const;

    friend bool operator==(const OndrelPalette &, const OndrelPalette &) = default;

private:
    TextColors m_text;
};

// A colour at an opacity, multiplied into its own alpha.
QColor withOpacity(QColor color, qreal opacity);

} // namespace ondrel::design
