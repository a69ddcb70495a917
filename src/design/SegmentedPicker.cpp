/*
 * Draws a row of equally wide titles and lets the user pick one by mouse or keyboard. Clicks and
 * keys both end in choose(), which drops out-of-range and unchanged indexes, stores the rest
 * through setCurrentIndex() and then emits picked(). The stored index is therefore either -1 or
 * that of a title, which painting relies on. segmentRect() supplies the geometry for painting and
 * hit testing alike, so what is drawn and what is clicked agree.
 */
#include "SegmentedPicker.h"

#include "Contrast.h"
#include "OndrelButton.h"
#include "OndrelPalette.h"
#include "Squircle.h"
#include "platform/Typography.h"

#include <QFocusEvent>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QtMath>

#include <utility>

namespace ondrel::design {
namespace {

constexpr qreal dividerInset = 8;
constexpr qreal pressedOpacity = 0.6;

} // namespace

// The font is set on the widget itself because segmentWidth() and paintEvent() both measure with
// font(). The height stays at the hint's, while the width may grow or shrink down to
// minimumSizeHint().
SegmentedPicker::SegmentedPicker(const QStringList &titles, QWidget *parent)
    : QWidget(parent)
    , m_titles(titles)
{
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setFont(platform::systemFont(platform::pixelSize(platform::TextStyle::body), QFont::Medium,
                                 platform::FontDesign::rounded));
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void SegmentedPicker::setCurrentIndex(int index)
{
    // Normalised before the comparison, so that index 7 among three titles counts as no change
    // when nothing is chosen.
    if (index < 0 || index >= m_titles.size())
        index = -1;
    if (index == m_current)
        return;
    m_current = index;
    setAccessibleDescription(index < 0 ? QString() : m_titles.at(index));
    update();
}

// Every segment is as wide as the widest title, as segmented controls are.
int SegmentedPicker::segmentWidth(int padding) const
{
    const QFontMetricsF metrics(font());
    qreal widest = 0;
    for (const QString &title : m_titles)
        widest = qMax(widest, metrics.horizontalAdvance(title));
    // Rounded up before the padding is added: a widest title of 41.3 gives 42, so 70 per segment
    // with a padding of 14 and 54 with 6. Even at 54 the title fits, since painting keeps back
    // only 4 on each side.
    return qCeil(widest) + 2 * padding;
}

QSize SegmentedPicker::sizeHint() const
{
    return {segmentWidth(segmentPadding) * int(m_titles.size()), controlHeight};
}

// Narrower, the segments give up their padding first; the titles are cut only below this.
QSize SegmentedPicker::minimumSizeHint() const
{
    return {segmentWidth(minimumSegmentPadding) * int(m_titles.size()), controlHeight};
}

QRect SegmentedPicker::segmentRect(int index) const
{
    if (index < 0 || index >= m_titles.size() || m_titles.isEmpty())
        return {};
    // The segments share the width the picker got.
    const int count = int(m_titles.size());
    // Both edges are derived from the full width, so neighbours share an edge and rounding leaves
    // no gap: 100 pixels over three segments give edges at 0, 33, 66 and 100.
    const int left = width() * index / count;
    const int right = width() * (index + 1) / count;
    return {left, 0, right - left, height()};
}

int SegmentedPicker::segmentAt(const QPoint &position) const
{
    for (int index = 0; index < m_titles.size(); ++index) {
        if (segmentRect(index).contains(position))
            return index;
    }
    return -1;
}

void SegmentedPicker::choose(int index)
{
    if (index < 0 || index >= m_titles.size() || index == m_current)
        return;
    // Stored before the signal, so a slot that reads currentIndex() already sees the index it was
    // sent.
    setCurrentIndex(index);
    emit picked(index);
}

void SegmentedPicker::paintEvent(QPaintEvent *)
{
    const OndrelPalette &palette = OndrelPalette::current();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    if (!isEnabled())
        painter.setOpacity(0.45);

    // The well: a secondary button's paper and outline.
    const OndrelButtonStyle well(OndrelButtonKind::secondary);
    well.paintFrame(painter, rect(), palette);

    // Dividers between two segments that are not chosen.
    painter.setPen(QPen(withOpacity(palette.line, 0.9), 1));
    // With segment 1 of four chosen, the dividers at 1 and 2 are skipped and the one at 3 is
    // drawn; with -1 none is skipped.
    for (int index = 1; index < m_titles.size(); ++index) {
        if (index == m_current || index - 1 == m_current)
            continue;
        // The half pixel centres the one-wide line on a pixel column instead of spreading it over
        // two.
        const qreal x = segmentRect(index).left() + 0.5;
        painter.drawLine(QPointF(x, dividerInset), QPointF(x, height() - dividerInset));
    }

    // The chosen segment: a primary button's accent lying in the well.
    if (m_current >= 0) {
        const OndrelButtonStyle chosen(OndrelButtonKind::primary);
        const QRectF inner = QRectF(segmentRect(m_current)).adjusted(selectionInset, selectionInset, -selectionInset,
                                                                      -selectionInset);
        // The radius shrinks by the inset, from 9 to 7, so the curve runs parallel to the well's.
        const QPainterPath shape = continuousRoundedRect(inner, cornerRadius - selectionInset);
        painter.fillPath(shape, chosen.fillColor(palette));
        painter.setPen(QPen(chosen.outlineColor(palette), OndrelButtonStyle::outlineWidth));
        painter.drawPath(shape);
    }

    painter.setFont(font());
    const QFontMetrics metrics(font());
    const OndrelButtonStyle chosenStyle(OndrelButtonKind::primary);
    for (int index = 0; index < m_titles.size(); ++index) {
        const QRect segment = segmentRect(index);
        painter.save();
        // Multiplied rather than set, so a disabled picker's dimming is kept: 0.45 * 0.6 = 0.27.
        // The restore() below undoes it for the next title.
        if (index == m_pressed && index != m_current)
            painter.setOpacity(painter.opacity() * pressedOpacity);
        // Legible on the chosen segment's accent and on the well's paper alike.
        const QColor background = composite((index == m_current ? chosenStyle : well).fillColor(palette), palette.paper);
        painter.setPen(legibleText(withOpacity(palette.ink, index == m_current ? 1.0 : 0.86), background));
        const QRect textRect = segment.adjusted(4, 0, -4, 0);
        painter.drawText(textRect, Qt::AlignCenter, metrics.elidedText(m_titles.at(index), Qt::ElideRight, textRect.width()));
        painter.restore();
    }

    if (m_focusRing.isShown(*this))
        FocusRing::paint(painter, rect(), cornerRadius, 2, palette);
}

void SegmentedPicker::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return QWidget::mousePressEvent(event);
    m_pressed = segmentAt(event->position().toPoint());
    update();
}

// A segment is chosen where the press began and ended, as a button is clicked.
void SegmentedPicker::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return QWidget::mouseReleaseEvent(event);
    // Cleared before choose(), so slots of picked() and the repaint no longer find a pressed
    // segment.
    const int pressed = std::exchange(m_pressed, -1);
    update();
    if (pressed >= 0 && segmentAt(event->position().toPoint()) == pressed)
        choose(pressed);
}

void SegmentedPicker::keyPressEvent(QKeyEvent *event)
{
    m_focusRing.keyPressed();
    // Without titles this is -1, and choose() then rejects whatever index the keys below produce.
    const int last = int(m_titles.size()) - 1;
    switch (event->key()) {
    case Qt::Key_Left:
    case Qt::Key_Up:
        // Steps stop at the ends instead of wrapping: the clamped index equals the current one and
        // choose() ignores it. With nothing chosen, backward keys start at the last segment and
        // forward keys at the first.
        choose(m_current < 0 ? last : qMax(0, m_current - 1));
        break;
    case Qt::Key_Right:
    case Qt::Key_Down:
        choose(m_current < 0 ? 0 : qMin(last, m_current + 1));
        break;
    case Qt::Key_Home:
        choose(0);
        break;
    case Qt::Key_End:
        choose(last);
        break;
    default:
        QWidget::keyPressEvent(event);
        return;
    }
    // Needed even when choose() changed nothing, since the key may have altered the focus ring.
    update();
}

void SegmentedPicker::focusInEvent(QFocusEvent *event)
{
    m_focusRing.focusIn(event->reason());
    QWidget::focusInEvent(event);
}

} // namespace ondrel::design
