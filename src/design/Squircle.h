#pragma once

#include <QPainterPath>
#include <QRectF>

namespace ondrel::design {

// A rounded rectangle with continuous corners: the curvature eases into the straight edges
// instead of starting abruptly as a circular arc does. Every rounded shape of the app uses it.
QPainterPath continuousRoundedRect(const QRectF &rect, qreal cornerRadius);

// How far along each edge a corner of that radius reaches.
qreal continuousCornerExtent(qreal cornerRadius);

} // namespace ondrel::design
