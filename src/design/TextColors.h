#pragma once

#include <QColor>

namespace ondrel::design {

class OndrelPalette;

// The colours text is drawn in, each made legible on the background it was derived for: the
// colour keeps its hue and is deepened (on light paper) or lightened (on dark paper) just until it
// reaches the contrast text needs. So a theme whose colours are too faint still gives text that
// can be read.
struct TextColors {
    QColor primary;        // the palette's ink
    QColor secondary;      // the desktop's secondary text
    QColor tertiary;       // the desktop's faintest text
    QColor themeSecondary; // the palette's own secondary colour
    QColor accent;
    QColor green;
    QColor orange;
    QColor red;

    // The palette's text colours on a background (opaque, as it shows).
    static TextColors on(const OndrelPalette &palette, const QColor &background);

    friend bool operator==(const TextColors &, const TextColors &) = default;
};

} // namespace ondrel::design
