#pragma once

#include <QColor>

namespace ondrel::design {

// Contrast as the web's accessibility guidelines measure it (WCAG 2): from the relative
// luminance of the two colours, 1:1 for equal colours up to 21:1 for black on white.

// Relative luminance of an opaque colour, 0 for black to 1 for white.
qreal relativeLuminance(const QColor &color);
// A colour, translucent or not, as it shows over an opaque background.
QColor composite(const QColor &color, const QColor &background);
// The contrast ratio of a colour (composited when translucent) against an opaque background.
qreal contrastRatio(const QColor &color, const QColor &background);

// Marks that carry meaning without text (status dots, the emblem's strokes) need 3:1.
constexpr qreal minimumMarkContrast = 3.0;
// Text needs 4.5:1 against what it stands on, captions and secondary text included.
constexpr qreal minimumTextContrast = 4.5;

// The colour as it shows over the background, made lighter (on a dark background) or darker (on
// a light one), keeping its hue and saturation, just until it reaches the contrast. Opaque, in
// 8-bit channels, as it will be drawn.
QColor legibleMark(const QColor &color, const QColor &background, qreal minimumContrast = minimumMarkContrast);
// The same for text.
QColor legibleText(const QColor &color, const QColor &background);

} // namespace ondrel::design
