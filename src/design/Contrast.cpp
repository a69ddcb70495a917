/*
 * Turns colour channels into luminance, two luminances into a contrast ratio, and shifts a
 * colour's lightness until that ratio is met. A translucent colour is flattened over its
 * background first, so a ratio describes the colour as seen. The background's own alpha is never
 * read.
 */
#include "Contrast.h"

#include <algorithm>
#include <cmath>

namespace ondrel::design {
namespace {

qreal linearChannel(qreal channel)
{
    return channel <= 0.04045 ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
}

// What a painter puts into an 8-bit image.
QColor eightBit(const QColor &color)
{
    // Rounding to 8 bits before measuring matters: a float colour could just reach the contrast
    // and miss it once drawn. The alpha is dropped too.
    return QColor(color.rgb());
}

} // namespace

qreal relativeLuminance(const QColor &color)
{
    return 0.2126 * linearChannel(color.redF()) + 0.7152 * linearChannel(color.greenF())
           + 0.0722 * linearChannel(color.blueF());
}

QColor composite(const QColor &color, const QColor &background)
{
    const qreal alpha = color.alphaF();
    // Plain linear blending: 1.0 at alpha 0.08 over 0.5 gives 0.08 + 0.46 = 0.54.
    const auto mix = [alpha](qreal over, qreal under) { return float(over * alpha + under * (1 - alpha)); };
    return QColor::fromRgbF(mix(color.redF(), background.redF()), mix(color.greenF(), background.greenF()),
                            mix(color.blueF(), background.blueF()));
}

qreal contrastRatio(const QColor &color, const QColor &background)
{
    const qreal first = relativeLuminance(composite(color, background));
    const qreal second = relativeLuminance(background);
    // Ordering by size makes the ratio the same whichever colour is lighter, and the 0.05 keeps
    // the divisor above zero for black.
    return (std::max(first, second) + 0.05) / (std::min(first, second) + 0.05);
}

QColor legibleMark(const QColor &color, const QColor &background, qreal minimumContrast)
{
    QColor mark = eightBit(composite(color, background));
    // Towards whichever end leaves the more room: white on dark paper, black on light paper.
    const bool lighten = contrastRatio(Qt::white, background) > contrastRatio(Qt::black, background);
    // Hue and saturation are read once, before the loop; reading them back from each rounded mark
    // would let them drift.
    const float hue = mark.hslHueF();
    const float saturation = mark.hslSaturationF();
    float lightness = mark.lightnessF();
    while (contrastRatio(mark, background) < minimumContrast && lightness > 0 && lightness < 1) {
        lightness = std::clamp(lightness + (lighten ? 0.005f : -0.005f), 0.0f, 1.0f);
        mark = eightBit(QColor::fromHslF(hue, saturation, lightness));
    }
    return mark;
}

QColor legibleText(const QColor &color, const QColor &background)
{
    return legibleMark(color, background, minimumTextContrast);
}

} // namespace ondrel::design
