#pragma once

#include <QColor>
#include <QImage>
#include <QPointF>
#include <QRectF>

class QPainter;

namespace ondrel::design {

// A soft shadow under a continuous rounded rectangle, like a drop shadow of that colour blurred
// by blurRadius and moved by offset. Drawn from a blurred pixmap that is made once per corner
// radius, blur, colour and pixel ratio and stretched to the rectangle, so no widget needs a
// graphics effect of its own.
void paintShadow(QPainter &painter, const QRectF &rect, qreal cornerRadius, const QColor &color, qreal blurRadius,
                 QPointF offset);

// How far a shadow of that blur reaches beyond its rectangle.
qreal shadowReach(qreal blurRadius);

// Blurs an Alpha8 or premultiplied image in place (three box passes, close to a Gaussian of sigma).
void blurImage(QImage &image, qreal sigma);

} // namespace ondrel::design
