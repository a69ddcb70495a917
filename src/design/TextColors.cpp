/*
 * Builds the text colours for one background by passing the palette's and the desktop's colours
 * through legibleText() against it.
 */
#include "TextColors.h"

#include "Contrast.h"
#include "OndrelPalette.h"

namespace ondrel::design {

TextColors TextColors::on(const OndrelPalette &palette, const QColor &background)
{
    const SemanticColors &desktop = palette.semantic();
    const auto legible = [&](const QColor &color) { return legibleText(color, background); };
    // Filled by position, so this order has to match that of the members of TextColors.
    return {
        legible(palette.ink),      legible(desktop.secondaryLabel), legible(desktop.tertiaryLabel),
        legible(palette.secondary), legible(palette.accent),        legible(desktop.green),
        legible(desktop.orange),    legible(desktop.red),
    };
}

} // namespace ondrel::design
