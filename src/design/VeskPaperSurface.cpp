/*
 * Fills a shape with the palette's paper and lays a white gradient over it that fades out towards
 * the lower right; the widget applies this to its whole rectangle.
 */
#include "VeskPaperSurface.h"

#include <QLinearGradient>
#include <QPainter>

namespace ondrel::design {

void paintPaperSurface(QPainter &painter, const QPainterPath &shape, const OndrelPalette &palette)
{
    const QRectF bounds = shape.boundingRect();
    painter.save();
    painter.setPen(Qt::NoPen);
    painter.fillPath(shape, palette.paper);
    // The gradient spans the shape's bounding box, so its direction follows the box's proportions
    // and it fades out fully at the far corner.
    QLinearGradient light(bounds.topLeft(), bounds.bottomRight());
    light.setColorAt(0, withOpacity(Qt::white, palette.dark ? 0.015 : 0.17));
    light.setColorAt(1, Qt::transparent);
    painter.fillPath(shape, light);
    painter.restore();
}

VeskPaperSurface::VeskPaperSurface(QWidget *parent)
    : QWidget(parent)
{
}

void VeskPaperSurface::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    QPainterPath shape;
    shape.addRect(rect());
    paintPaperSurface(painter, shape, OndrelPalette::current());
}

} // namespace ondrel::design
