/*
 * Renders a window background of colour, gradient and texture lines into a pixmap, then copies
 * that pixmap on later repaints. A texture name is turned into paths by textureLines(), stroked by
 * paintTexture() and baked into the picture by renderBackground(). paintWoodBackground() looks the
 * picture up in a small cache shared by all its callers and renders it on a miss. The widget draws
 * this first and the hosted shadows over it.
 */
#include "VeskWoodBackground.h"

#include "OndrelSurface.h"

#include <QCache>
#include <QLinearGradient>
#include <QPainter>
#include <QPixmap>

namespace ondrel::design {
namespace {

QPainterPath straightLine(QPointF from, QPointF to)
{
    QPainterPath path(from);
    path.lineTo(to);
    return path;
}

QPainterPath curve(QPointF from, QPointF c1, QPointF c2, QPointF to)
{
    QPainterPath path(from);
    path.cubicTo(c1, c2, to);
    return path;
}

// Each line drifts by one unit from end to end, so the grid is not perfectly straight. A spacing
// of 24 on a height of 100 gives rows at 0, 24, 48, 72 and 96. The spacing must be positive, or
// the loops would not end.
void addGrid(TextureLines &lines, QSizeF size, qreal spacing)
{
    const qreal w = size.width();
    const qreal h = size.height();
    for (qreal y = 0; y < h; y += spacing)
        lines.paths << straightLine({0, y}, {w, y + 1});
    for (qreal x = 0; x < w; x += spacing)
        lines.paths << straightLine({x, 0}, {x + 1, h});
}

// Holds every input that renderBackground() reads. A further palette field used there must be
// added here too, or a stale picture would be reused. The texture name goes in last, so a percent
// sign in it cannot be taken for a placeholder.
QString backgroundKey(QSize size, qreal dpr, const OndrelPalette &palette)
{
    return QStringLiteral("%1x%2@%3|%4|%5|%6|%7")
        .arg(size.width())
        .arg(size.height())
        .arg(dpr)
        .arg(palette.wood.rgba())
        .arg(palette.grain.rgba())
        .arg(palette.dark)
        .arg(palette.backgroundTexture);
}

QPixmap renderBackground(QSize size, qreal dpr, const OndrelPalette &palette)
{
    // Allocated in device pixels: 800 by 600 at a ratio of 2 becomes 1600 by 1200. The ratio has
    // to be set before the painter starts, so that the drawing below can use logical units.
    QPixmap pixmap(size * dpr);
    pixmap.setDevicePixelRatio(dpr);
    QPainter painter(&pixmap);
    const QRectF rect(QPointF(0, 0), QSizeF(size));
    painter.fillRect(rect, palette.wood);

    QLinearGradient light(rect.topLeft(), rect.bottomRight());
    light.setColorAt(0, withOpacity(Qt::white, palette.dark ? 0.01 : 0.12));
    light.setColorAt(0.5, Qt::transparent);
    light.setColorAt(1, withOpacity(palette.grain, palette.dark ? 0.05 : 0.07));
    painter.fillRect(rect, light);

    // paintTexture() does not set this hint itself, and the thin, slightly sloping lines would
    // look jagged without it.
    painter.setRenderHint(QPainter::Antialiasing);
    paintTexture(painter, rect.size(), palette.backgroundTexture,
                 withOpacity(palette.grain, palette.dark ? 0.05 : 0.072));
    return pixmap;
}

} // namespace

TextureLines textureLines(const QString &texture, QSizeF size)
{
    TextureLines lines;
    const qreal w = size.width();
    const qreal h = size.height();
    if (texture == QLatin1StringView("plain"))
        return lines;
    if (texture == QLatin1StringView("weave")) {
        lines.strokeWidth = 0.45;
        addGrid(lines, size, 24);
    } else if (texture == QLatin1StringView("linen")) {
        lines.strokeWidth = 0.45;
        addGrid(lines, size, 18);
    } else if (texture == QLatin1StringView("washi")) {
        lines.strokeWidth = 0.35;
        // These lines stay 12 inside both sides, while the two grain patterns below run 20 past
        // them so that their ends are out of sight.
        for (qreal y = 8; y < h; y += 34)
            lines.paths << curve({12, y}, {0.3 * w, y - 2}, {0.7 * w, y + 4}, {w - 12, y + 2});
    } else if (texture == QLatin1StringView("woodblock")) {
        lines.strokeWidth = 0.9;
        // Starting above the top and going on below the bottom keeps the sloping curves from
        // leaving bare strips: a height of 100 gives starts at -12, 19, 50, 81 and 112.
        for (qreal y = -12; y < h + 18; y += 31)
            lines.paths << curve({-20, y}, {0.28 * w, y - 9}, {0.72 * w, y + 12}, {w + 20, y + 7});
    } else {
        lines.strokeWidth = 0.65;
        for (qreal y = -18; y < h + 20; y += 26)
            lines.paths << curve({-20, y}, {0.32 * w, y - 5}, {0.68 * w, y + 8}, {w + 20, y + 3});
    }
    return lines;
}

void paintTexture(QPainter &painter, QSizeF size, const QString &texture, const QColor &stroke)
{
    const TextureLines lines = textureLines(texture, size);
    // For "plain" the width is 0, which Qt would draw as a hairline, but there are no paths to
    // stroke.
    QPen pen(stroke, lines.strokeWidth);
    pen.setCapStyle(Qt::FlatCap);
    painter.save();
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    for (const QPainterPath &path : lines.paths)
        painter.drawPath(path);
    painter.restore();
}

void paintWoodBackground(QPainter &painter, const QRectF &rect, const OndrelPalette &palette)
{
    const QSize size = rect.size().toSize();
    // An empty size has nothing to show and would give a null pixmap that cannot be painted on.
    if (size.isEmpty())
        return;
    const qreal dpr = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    // A few recent sizes are enough: a window resizes through sizes it rarely revisits.
    static QCache<QString, QPixmap> cache(4);
    const QString key = backgroundKey(size, dpr, palette);
    QPixmap *pixmap = cache.object(key);
    if (!pixmap) {
        pixmap = new QPixmap(renderBackground(size, dpr, palette));
        // The cache takes ownership and deletes the oldest entries when full. The default cost of
        // 1 is within the limit of 4, so the new pixmap is kept and the pointer stays valid for
        // the draw below.
        cache.insert(key, pixmap);
    }
    painter.drawPixmap(rect.topLeft(), *pixmap);
}

VeskWoodBackground::VeskWoodBackground(QWidget *parent)
    : QWidget(parent)
{
    markAsShadowHost(this);
    // Promises Qt that every pixel is painted, so it skips erasing first; paintEvent() must
    // therefore go on covering the whole rectangle.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void VeskWoodBackground::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    paintWoodBackground(painter, rect(), OndrelPalette::current());
    paintHostedShadows(this, painter);
}

} // namespace ondrel::design
