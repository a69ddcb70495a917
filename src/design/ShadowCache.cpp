/*
 * Paints soft shadows from pictures that are blurred once and then reused. paintShadow() builds a
 * key and asks cachedShadow() for the picture, which calls renderShadow() on a miss; that fills
 * the shape, blurs its alpha with blurImage() and tints it. Large rectangles share one small
 * square picture stretched in nine parts, while small ones get a picture of their exact size. The
 * cache is one static object without a lock, so painting has to stay on one thread.
 */
#include "ShadowCache.h"

#include "Squircle.h"

#include <QCache>
#include <QPainter>
#include <QPixmap>

#include <array>
#include <cmath>
#include <vector>

namespace ondrel::design {
namespace {

// The blur radius of a drop shadow reads as twice the Gaussian's sigma.
qreal sigmaFor(qreal blurRadius)
{
    return blurRadius / 2;
}

// Widths of three box filters whose succession approximates a Gaussian of sigma.
std::array<int, 3> boxWidths(qreal sigma)
{
    // Box widths must be odd to be centred on a pixel, so the ideal width is bracketed by two odd
    // ones and m says how many passes take the lower. For sigma 11 the ideal is about 22.02, lower
    // is 21, upper 23 and m is 1.5, rounded to 2: widths 21, 21 and 23.
    const double ideal = std::sqrt(12.0 * sigma * sigma / 3 + 1);
    int lower = int(std::floor(ideal));
    if (lower % 2 == 0)
        --lower;
    const int upper = lower + 2;
    const double m = (12 * sigma * sigma - 3.0 * lower * lower - 12.0 * lower - 9) / (-4.0 * lower - 4);
    const int countLower = int(std::round(m));
    std::array<int, 3> widths{};
    for (int i = 0; i < 3; ++i)
        widths[i] = i < countLower ? lower : upper;
    return widths;
}

// One box pass over a line of samples with a stride; edges count as transparent.
void boxLine(uchar *data, int count, qsizetype stride, int radius, std::vector<int> &scratch)
{
    // The line is overwritten as it is read, so the sums are taken from a copy of the original
    // samples.
    scratch.resize(count);
    for (int i = 0; i < count; ++i)
        scratch[i] = data[i * stride];
    const int width = 2 * radius + 1;
    int sum = 0;
    // The window of sample 0, whose left half lies outside the line. From here on one sample
    // enters and one leaves per step, so the cost does not depend on the radius.
    for (int i = 0; i <= radius && i < count; ++i)
        sum += scratch[i];
    for (int i = 0; i < count; ++i) {
        // Divides by the full width even near the ends, which is what makes the outside
        // transparent; width / 2 rounds to nearest. With radius 1, the samples 0, 0, 255, 0, 0
        // become 0, 85, 85, 85, 0.
        data[i * stride] = uchar((sum + width / 2) / width);
        const int entering = i + radius + 1;
        const int leaving = i - radius;
        if (entering < count)
            sum += scratch[entering];
        if (leaving >= 0)
            sum -= scratch[leaving];
    }
}

// Holds what the rendered picture depends on. The offset is left out because it only moves the
// picture.
struct ShadowKey {
    qreal cornerRadius;
    qreal blurRadius;
    QRgb color;
    qreal devicePixelRatio;
    QSizeF size; // empty for the stretchable nine-part picture

    friend bool operator==(const ShadowKey &, const ShadowKey &) = default;
};

size_t qHash(const ShadowKey &key, size_t seed = 0)
{
    return qHashMulti(seed, key.cornerRadius, key.blurRadius, key.color, key.devicePixelRatio, key.size.width(),
                      key.size.height());
}

// The blurred shape of a rectangle of logical size `shape`, padded by the shadow's reach.
QPixmap renderShadow(QSizeF shape, qreal cornerRadius, const QColor &color, qreal blurRadius, qreal dpr)
{
    const qreal pad = shadowReach(blurRadius);
    const QSize pixels((QSizeF(shape.width() + 2 * pad, shape.height() + 2 * pad) * dpr).toSize());
    QImage shapeImage(pixels, QImage::Format_ARGB32_Premultiplied);
    shapeImage.fill(Qt::transparent);
    {
        // The painter lives in its own scope so that it has finished with the image before the
        // pixels are read.
        QPainter painter(&shapeImage);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.scale(dpr, dpr);
        painter.fillPath(continuousRoundedRect(QRectF(QPointF(pad, pad), shape), cornerRadius), Qt::black);
    }
    // Only coverage matters for the blur, so one channel is blurred instead of four. Sigma is
    // scaled by the pixel ratio because the blur works in device pixels.
    QImage alpha = shapeImage.convertToFormat(QImage::Format_Alpha8);
    blurImage(alpha, sigmaFor(blurRadius) * dpr);

    QImage tinted(pixels, QImage::Format_ARGB32_Premultiplied);
    tinted.fill(Qt::transparent);
    const QRgb base = color.rgba();
    for (int y = 0; y < pixels.height(); ++y) {
        const uchar *source = alpha.constScanLine(y);
        auto *target = reinterpret_cast<QRgb *>(tinted.scanLine(y));
        for (int x = 0; x < pixels.width(); ++x) {
            // The colour's own alpha scales the coverage: alpha 128 at coverage 128 gives 64. The
            // result is premultiplied to match the image's format.
            const int a = qAlpha(base) * source[x] / 255;
            target[x] = qPremultiply(qRgba(qRed(base), qGreen(base), qBlue(base), a));
        }
    }
    QPixmap pixmap = QPixmap::fromImage(std::move(tinted));
    pixmap.setDevicePixelRatio(dpr);
    return pixmap;
}

QCache<ShadowKey, QPixmap> &shadowCache()
{
    // Cost in kilobytes; the stretchable pictures are small, whole ones are rare.
    static QCache<ShadowKey, QPixmap> cache(16 * 1024);
    return cache;
}

// For the nine-part picture the key has no size, yet it still names a single picture, since the
// shape then follows from the corner radius and blur. The returned reference is for immediate
// drawing: a later insertion may evict the pixmap.
const QPixmap &cachedShadow(const ShadowKey &key, QSizeF shape)
{
    QCache<ShadowKey, QPixmap> &cache = shadowCache();
    if (QPixmap *found = cache.object(key))
        return *found;
    auto *pixmap = new QPixmap(renderShadow(shape, key.cornerRadius, QColor::fromRgba(key.color), key.blurRadius,
                                            key.devicePixelRatio));
    // Four bytes per pixel, in kilobytes: 100 by 100 pixels cost 39. The minimum of 1 keeps tiny
    // pictures from counting as free.
    const qsizetype cost = qMax<qsizetype>(1, qsizetype(pixmap->width()) * pixmap->height() * 4 / 1024);
    cache.insert(key, pixmap, cost);
    // A picture larger than the whole cache is refused by it; keep the last one alive anyway.
    if (QPixmap *kept = cache.object(key))
        return *kept;
    static QPixmap oversized;
    oversized = *pixmap;
    return oversized;
}

} // namespace

qreal shadowReach(qreal blurRadius)
{
    // Three sigmas and a spare pixel: a blur of 22 has sigma 11 and reaches 34, more than the 10 +
    // 10 + 11 = 31 its three boxes spread.
    return std::ceil(3 * sigmaFor(blurRadius)) + 1;
}

void blurImage(QImage &image, qreal sigma)
{
    if (sigma <= 0 || image.isNull())
        return;
    // Anything but Alpha8 is treated as four bytes per pixel, so other layouts must not be passed
    // in.
    const int channels = image.format() == QImage::Format_Alpha8 ? 1 : 4;
    const std::array<int, 3> widths = boxWidths(sigma);
    std::vector<int> scratch;
    const int width = image.width();
    const int height = image.height();
    const qsizetype line = image.bytesPerLine();
    uchar *bits = image.bits();
    // Each box runs along the rows and then down the columns, which equals a square box at far
    // less cost. Columns step by bytesPerLine(), as rows may be padded.
    for (int box : widths) {
        const int radius = (box - 1) / 2;
        if (radius <= 0)
            continue;
        for (int channel = 0; channel < channels; ++channel) {
            for (int y = 0; y < height; ++y)
                boxLine(bits + y * line + channel, width, channels, radius, scratch);
            for (int x = 0; x < width; ++x)
                boxLine(bits + qsizetype(x) * channels + channel, height, line, radius, scratch);
        }
    }
}

void paintShadow(QPainter &painter, const QRectF &rect, qreal cornerRadius, const QColor &color, qreal blurRadius,
                 QPointF offset)
{
    if (rect.isEmpty() || color.alpha() == 0)
        return;
    const qreal dpr = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    const qreal pad = shadowReach(blurRadius);
    const QRectF target = rect.translated(offset).adjusted(-pad, -pad, pad, pad);

    // The parts of the picture next to a corner: the corner's own reach plus the blur's.
    const qreal corner = std::ceil(continuousCornerExtent(cornerRadius) + pad);
    const qreal margin = pad + corner;
    // Too small for the corners to stay apart, so this size gets its own picture. With radius 0
    // and blur 22, corner is 34 and the limit 70. The empty source rectangle draws the whole
    // pixmap.
    if (rect.width() < 2 * corner + 2 || rect.height() < 2 * corner + 2) {
        const ShadowKey key{cornerRadius, blurRadius, color.rgba(), dpr, rect.size()};
        painter.drawPixmap(target, cachedShadow(key, rect.size()), QRectF());
        return;
    }

    // A square picture whose middle row and column are free of the corners, stretched in nine parts.
    const qreal side = 2 * corner + 2;
    const ShadowKey key{cornerRadius, blurRadius, color.rgba(), dpr, QSizeF()};
    const QPixmap &picture = cachedShadow(key, QSizeF(side, side));
    const qreal full = side + 2 * pad;
    // Always 2: for radius 0 and blur 22, side is 70, full 138 and margin 68. Only this strip is
    // stretched, so the corners keep their shape.
    const qreal middle = full - 2 * margin;
    // Whole pixels, so that the parts meet without seams.
    const QRectF snapped(QPointF(std::round(target.left()), std::round(target.top())),
                         QPointF(std::round(target.right()), std::round(target.bottom())));
    // pad and corner were rounded up, so margin is whole and the inner edges are as whole as the
    // snapped outer ones.
    const qreal xs[] = {snapped.left(), snapped.left() + margin, snapped.right() - margin, snapped.right()};
    const qreal ys[] = {snapped.top(), snapped.top() + margin, snapped.bottom() - margin, snapped.bottom()};
    const qreal sources[] = {0, margin, margin + middle, full};
    const bool smooth = painter.testRenderHint(QPainter::SmoothPixmapTransform);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    for (int row = 0; row < 3; ++row) {
        for (int column = 0; column < 3; ++column) {
            const QRectF to(QPointF(xs[column], ys[row]), QPointF(xs[column + 1], ys[row + 1]));
            // Source rectangles count in the pixmap's own pixels, hence the pixel ratio.
            const QRectF from(QPointF(sources[column] * dpr, sources[row] * dpr),
                              QPointF(sources[column + 1] * dpr, sources[row + 1] * dpr));
            painter.drawPixmap(to, picture, from);
        }
    }
    painter.setRenderHint(QPainter::SmoothPixmapTransform, smooth);
}

} // namespace ondrel::design
