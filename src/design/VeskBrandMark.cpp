/*
 * Builds the mark as an open path in fractions of the target rectangle and strokes it in one
 * colour. The widget centres a square of its fixed size and paints through the same free functions
 * that other painters can call directly.
 */
#include "VeskBrandMark.h"

#include <QPainter>

#include <cmath>

namespace ondrel::design {

QPainterPath brandMarkPath(const QRectF &rect)
{
    const qreal w = rect.width();
    const qreal h = rect.height();
    const auto at = [&](qreal x, qreal y) { return QPointF(rect.left() + x * w, rect.top() + y * h); };
    // The smaller side sets the radius, so the arc stays circular in an oblong rectangle while the
    // waves stretch with it.
    const qreal radius = 0.38 * std::min(w, h);
    const QPointF centre = at(0.47, 0.47);
    const QRectF circle(centre.x() - radius, centre.y() - radius, 2 * radius, 2 * radius);

    QPainterPath path;
    // From 48 to 315 degrees, turning downwards on screen; Qt's angles turn the other way.
    path.arcMoveTo(circle, -48);
    // The sweep of -267 degrees ends at -315, which is 45 degrees above the horizontal, leaving a
    // 93-degree gap on the right.
    path.arcTo(circle, -48, -(315 - 48));
    // Starting a new subpath keeps a line from joining the arc's end to the wave.
    path.moveTo(at(0.39, 0.62));
    path.cubicTo(at(0.49, 0.53), at(0.62, 0.70), at(0.76, 0.61));
    path.moveTo(at(0.41, 0.72));
    path.cubicTo(at(0.50, 0.64), at(0.62, 0.79), at(0.75, 0.71));
    return path;
}

void paintBrandMark(QPainter &painter, const QRectF &rect, const QColor &color)
{
    QPen pen(color, 0.075 * std::min(rect.width(), rect.height()), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    pen.setMiterLimit(10);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.strokePath(brandMarkPath(rect), pen);
    painter.restore();
}

VeskBrandMark::VeskBrandMark(const QColor &color, qreal size, QWidget *parent)
    : QWidget(parent)
    , m_color(color)
    , m_size(size)
{
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAccessibleName(QString());
}

QSize VeskBrandMark::sizeHint() const
{
    // Rounded up so that a fractional size is not cut off: 22.5 asks for 23, and painting centres
    // the mark with 0.25 to spare on each side.
    const int side = int(std::ceil(m_size));
    return {side, side};
}

void VeskBrandMark::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const QRectF square(QPointF((width() - m_size) / 2, (height() - m_size) / 2), QSizeF(m_size, m_size));
    paintBrandMark(painter, square, m_color);
}

} // namespace ondrel::design
