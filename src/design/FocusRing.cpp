#include "FocusRing.h"

#include "Contrast.h"
#include "Squircle.h"

#include <QPainter>
#include <QWidget>

namespace ondrel::design {

void FocusRing::focusIn(Qt::FocusReason reason)
{
    switch (reason) {
    case Qt::TabFocusReason:
    case Qt::BacktabFocusReason:
    case Qt::ShortcutFocusReason:
        m_fromKeyboard = true;
        break;
    case Qt::MouseFocusReason:
    case Qt::OtherFocusReason:
        m_fromKeyboard = false;
        break;
    default:
        // The window came back or a menu closed: the focus returns as it was.
        break;
    }
}

bool FocusRing::isShown(const QWidget &widget) const
{
    return m_fromKeyboard && widget.hasFocus();
}

void FocusRing::paint(QPainter &painter, const QRectF &rect, qreal cornerRadius, qreal width,
                      const OndrelPalette &palette)
{
    painter.save();
    painter.setOpacity(1);
    painter.setRenderHint(QPainter::Antialiasing);
    // A mark like any other: it stands out from the paper in every theme.
    painter.setPen(QPen(legibleMark(palette.accent, palette.paper), width));
    painter.setBrush(Qt::NoBrush);
    const qreal inset = width / 2 + 0.25;
    painter.drawPath(continuousRoundedRect(rect.adjusted(inset, inset, -inset, -inset), cornerRadius));
    painter.restore();
}

} // namespace ondrel::design
