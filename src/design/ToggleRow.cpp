/*
 * Draws a checkable row whose label wraps on the left while a pill-shaped switch stays at the
 * right, and reports a height that grows with the wrapped text. Measuring and painting share the
 * same label rectangle, text flags and first-line offset, so the height given to the layout
 * matches what is drawn. Checked, pressed and enabled state lives in QAbstractButton; painting
 * reads it, with the current palette, on each repaint. Focus and key events pass through
 * m_focusRing before the base class handles them.
 */
#include "ToggleRow.h"

#include "Contrast.h"
#include "OndrelPalette.h"
#include "Squircle.h"
#include "platform/Typography.h"

#include <QEvent>
#include <QFocusEvent>
#include <QFontMetrics>
#include <QPainter>

namespace ondrel::design {
namespace {

constexpr qreal disabledOpacity = 0.45;
constexpr qreal pressedOpacity = 0.82;
constexpr int textFlags = Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap;

// The switch with ring room on both sides: 22 + 2 * 3 = 28 high, and likewise 38 + 2 * 3 = 44
// wide.
int switchBoxHeight()
{
    return ToggleRow::trackHeight + 2 * ToggleRow::ringMargin;
}

int switchBoxWidth()
{
    return ToggleRow::trackWidth + 2 * ToggleRow::ringMargin;
}

// The track when on: the accent, made to stand out from the paper like any mark.
QColor onTrack(const OndrelPalette &palette)
{
    return legibleMark(palette.accent, palette.paper);
}

// Off, the track is a quiet well of the secondary colour with an edge that still shows on paper.
QColor offTrack(const OndrelPalette &palette)
{
    return withOpacity(palette.secondary, palette.dark ? 0.34 : 0.26);
}

QColor knobColor(const OndrelPalette &palette)
{
    return palette.dark ? QColor::fromRgbF(0.90, 0.91, 0.90) : QColor(Qt::white);
}

} // namespace

ToggleRow::ToggleRow(const QString &label, QWidget *parent)
    : QAbstractButton(parent)
{
    setText(label);
    setAccessibleName(label);
    // With this set, QAbstractButton flips the checked state itself on a click or Space, so no
    // handler here does it.
    setCheckable(true);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setFont(platform::font(platform::TextStyle::body, platform::FontDesign::rounded));
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

QRect ToggleRow::labelRect(int width) const
{
    // A row 200 wide leaves 200 - 44 - 16 = 140 for text. The floor of 1 keeps the wrapping width
    // positive on a very narrow row, and the huge height lets the text run to as many lines as it
    // needs.
    return {0, 0, qMax(1, width - switchBoxWidth() - labelGap), QWIDGETSIZE_MAX};
}

int ToggleRow::heightForWidth(int width) const
{
    const QRect label = QFontMetrics(font()).boundingRect(labelRect(width), textFlags, text());
    // With a font 18 high, the first line starts at (28 - 18) / 2 = 5, so two lines totalling 36
    // need 41. A short label still gets the 28 of the switch box.
    return qMax(switchBoxHeight(), firstLineTop() + label.height());
}

QSize ToggleRow::sizeHint() const
{
    const int textWidth = QFontMetrics(font()).horizontalAdvance(text());
    const int width = textWidth + labelGap + switchBoxWidth();
    return {width, heightForWidth(width)};
}

QSize ToggleRow::minimumSizeHint() const
{
    // Narrower than its label: the label wraps.
    return {switchBoxWidth() + labelGap + QFontMetrics(font()).averageCharWidth() * 12, switchBoxHeight()};
}

// The first line of the label and the switch share one centre line.
int ToggleRow::firstLineTop() const
{
    return qMax(0, (switchBoxHeight() - QFontMetrics(font()).height()) / 2);
}

QRect ToggleRow::switchRect() const
{
    const int lineHeight = QFontMetrics(font()).height();
    const int top = qMax(ringMargin, (qMax(lineHeight, switchBoxHeight()) - trackHeight) / 2);
    return {width() - ringMargin - trackWidth, top, trackWidth, trackHeight};
}

void ToggleRow::paintEvent(QPaintEvent *)
{
    const OndrelPalette &palette = OndrelPalette::current();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    if (!isEnabled())
        painter.setOpacity(disabledOpacity);

    // The label, its first line beside the switch.
    painter.setFont(font());
    painter.setPen(palette.text().primary);
    painter.drawText(labelRect(width()).translated(0, firstLineTop()), textFlags, text());

    // Set after the label is drawn, so pressing fades only the switch and its ring. Multiplying
    // keeps a dimming that is already in force.
    if (isDown())
        painter.setOpacity(painter.opacity() * pressedOpacity);
    const QRectF track = switchRect();
    const qreal radius = track.height() / 2;
    QPainterPath trackShape;
    trackShape.addRoundedRect(track, radius, radius);
    painter.fillPath(trackShape, isChecked() ? onTrack(palette) : offTrack(palette));
    if (!isChecked()) {
        // No brush has been set yet, so drawPath adds just the outline and leaves the fill as it
        // is.
        painter.setPen(QPen(withOpacity(palette.secondary, 0.45), 1));
        painter.drawPath(trackShape);
    }

    const qreal knob = track.height() - 2 * knobInset;
    // The knob is 22 - 2 * 2 = 18 wide, so it sits 2 from the track's left edge when off and 38 -
    // 2 - 18 = 18 when on. This relies on QRectF, whose right() is left plus width, unlike
    // QRect's.
    const qreal knobLeft = isChecked() ? track.right() - knobInset - knob : track.left() + knobInset;
    const QRectF knobRect(knobLeft, track.top() + knobInset, knob, knob);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0, 0, 0, palette.dark ? 70 : 40));
    painter.drawEllipse(knobRect.translated(0, 0.8));
    painter.setBrush(knobColor(palette));
    painter.drawEllipse(knobRect);

    if (showsFocusRing())
        FocusRing::paint(painter, track.adjusted(-ringMargin, -ringMargin, ringMargin, ringMargin), radius + ringMargin,
                         2, palette);
}

void ToggleRow::focusInEvent(QFocusEvent *event)
{
    m_focusRing.focusIn(event->reason());
    QAbstractButton::focusInEvent(event);
}

void ToggleRow::keyPressEvent(QKeyEvent *event)
{
    m_focusRing.keyPressed();
    QAbstractButton::keyPressEvent(event);
}

void ToggleRow::changeEvent(QEvent *event)
{
    // The size hints and heightForWidth() are measured from the font, so the layout has to ask for
    // them again.
    if (event->type() == QEvent::FontChange)
        updateGeometry();
    QAbstractButton::changeEvent(event);
}

} // namespace ondrel::design
