/*
 * Fills its whole one-pixel-high rectangle with the separator colour, which it looks up at each
 * paint, so a repaint is enough to pick up a changed palette.
 */
#include "Divider.h"

#include "OndrelPalette.h"

#include <QPainter>

namespace ondrel::design {

Divider::Divider(qreal opacity, QWidget *parent)
    : QWidget(parent)
    , m_opacity(opacity)
{
    setFixedHeight(1);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void Divider::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), withOpacity(OndrelPalette::current().semantic().separator, m_opacity));
}

} // namespace ondrel::design
