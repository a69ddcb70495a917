#include "Squircle.h"

#include <algorithm>

namespace ondrel::design {
namespace {

// One corner, as offsets from the corner point in units of the radius, walking from the edge
// before the corner to the edge after it: three cubic segments joined by two short lines.
constexpr qreal reach = 1.52866483;

struct Segment {
    QPointF c1, c2, end;
};

} // namespace

qreal continuousCornerExtent(qreal cornerRadius)
{
    return cornerRadius * reach;
}

QPainterPath continuousRoundedRect(const QRectF &rect, qreal cornerRadius)
{
    QPainterPath path;
    if (rect.isEmpty())
        return path;
    // A corner may take at most half of the shorter side.
    const qreal r = std::clamp(cornerRadius, 0.0, std::min(rect.width(), rect.height()) / 2 / reach);
    if (r <= 0) {
        path.addRect(rect);
        return path;
    }

    // The top-right corner in local terms: x runs back from the right edge, y down from the top.
    // (u, v) = (distance from the corner along the top edge, distance down the right edge)
    static const Segment corner[] = {
        {{1.08849323, 0.0}, {0.86840689, 0.0}, {0.66993427, 0.06549600}},
        {{0.37282392, 0.16905899}, {0.16905899, 0.37282392}, {0.06549600, 0.66993427}},
        {{0.0, 0.86840689}, {0.0, 1.08849323}, {0.0, reach}},
    };
    static const QPointF lineAfterFirst{0.63149399, 0.07491100};
    static const QPointF lineBeforeLast{0.07491100, 0.63149399};

    // Corners clockwise from the top right; each maps (u, v) to a point of the rectangle.
    const auto topRight = [&](QPointF p) { return QPointF(rect.right() - p.x() * r, rect.top() + p.y() * r); };
    const auto bottomRight = [&](QPointF p) { return QPointF(rect.right() - p.y() * r, rect.bottom() - p.x() * r); };
    const auto bottomLeft = [&](QPointF p) { return QPointF(rect.left() + p.x() * r, rect.bottom() - p.y() * r); };
    const auto topLeft = [&](QPointF p) { return QPointF(rect.left() + p.y() * r, rect.top() + p.x() * r); };

    path.moveTo(rect.left() + reach * r, rect.top());
    const auto addCorner = [&](auto map) {
        path.lineTo(map(QPointF(reach, 0)));
        path.cubicTo(map(corner[0].c1), map(corner[0].c2), map(corner[0].end));
        path.lineTo(map(lineAfterFirst));
        path.cubicTo(map(corner[1].c1), map(corner[1].c2), map(lineBeforeLast));
        path.lineTo(map(corner[1].end));
        path.cubicTo(map(corner[2].c1), map(corner[2].c2), map(corner[2].end));
    };
    addCorner(topRight);
    addCorner(bottomRight);
    addCorner(bottomLeft);
    addCorner(topLeft);
    path.closeSubpath();
    return path;
}

} // namespace ondrel::design
