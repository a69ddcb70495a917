/*
 * Paints a fixed-size round marker from two values: the number given at construction and a
 * completion flag that setComplete changes. A change of the flag only schedules a repaint, and
 * paintEvent then picks the fill and the mark.
 */
#include "SetupBadge.h"

#include "design/OndrelPalette.h"
#include "platform/Symbols.h"
#include "platform/Typography.h"

#include <QPainter>

namespace ondrel {

using design::OndrelPalette;

SetupBadge::SetupBadge(int number, QWidget *parent)
    : QWidget(parent)
    , m_number(number)
{
    setFixedSize(diameter, diameter);
}

void SetupBadge::setComplete(bool complete)
{
    // SetupView::refresh passes the flag on every run, even for a single keystroke, so an
    // unchanged value must not cost a repaint.
    if (m_complete == complete)
        return;
    m_complete = complete;
    update();
}

void SetupBadge::paintEvent(QPaintEvent *)
{
    const OndrelPalette &palette = OndrelPalette::current();
    const design::SemanticColors &colors = palette.semantic();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    const QRectF circle(0, 0, diameter, diameter);
    painter.setPen(Qt::NoPen);
    painter.setBrush(m_complete ? colors.green : design::withOpacity(colors.secondaryLabel, incompleteFillOpacity));
    painter.drawEllipse(circle);

    if (m_complete) {
        // Half the side is taken off the centre: with a diameter of 34 the centre is (17, 17), so
        // a box of 18 spans 8 to 26 both ways.
        const qreal side = checkGlyphSize;
        const QRectF mark(circle.center() - QPointF(side / 2, side / 2), QSizeF(side, side));
        platform::paintSymbol(painter, mark, u"checkmark", Qt::white);
        return;
    }
    painter.setFont(platform::systemFont(markPixelSize, QFont::Bold));
    painter.setPen(palette.ink);
    painter.drawText(circle, Qt::AlignCenter, QString::number(m_number));
}

} // namespace ondrel
