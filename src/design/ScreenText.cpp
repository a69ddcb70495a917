/*
 * Gives text its rounded font, with the weight changed only when it is not normal, and its
 * secondary colour from the current palette.
 */
#include "ScreenText.h"

#include "OndrelPalette.h"

namespace ondrel::design {

QFont textFont(platform::TextStyle style, QFont::Weight weight)
{
    QFont font = platform::font(style, platform::FontDesign::rounded);
    if (weight != QFont::Normal)
        font.setWeight(weight);
    return font;
}

QColor secondaryText()
{
    return OndrelPalette::current().semantic().secondaryLabel;
}

} // namespace ondrel::design
