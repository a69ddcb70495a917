/*
 * Draws a push button by hand while QPushButton keeps handling the input. Painting runs in a fixed
 * order: opacity for the disabled or pressed look, hover highlight, content, then focus ring. The
 * colour and the content come from the virtual textColor and paintContent, so a derived button can
 * replace these and inherit the rest. The focus and key handlers inform the focus ring before
 * passing the event on.
 */
#include "BorderlessButton.h"

#include "Contrast.h"
#include "OndrelPalette.h"
#include "Squircle.h"
#include "platform/Typography.h"

#include <QFocusEvent>
#include <QFontMetrics>
#include <QPainter>
#include <QtMath>

namespace ondrel::design {
namespace {

constexpr qreal disabledOpacity = 0.45;
constexpr qreal pressedOpacity = 0.6;

} // namespace

BorderlessButton::BorderlessButton(const QString &title, Tone tone, QWidget *parent)
    : QPushButton(title, parent)
    , m_tone(tone)
{
    // Set on the widget itself because the size hints and the painting both read font(); measuring
    // with another font would cut the title.
    setFont(platform::systemFont(platform::pixelSize(platform::TextStyle::body), QFont::Medium,
                                 platform::FontDesign::rounded));
    setCursor(Qt::PointingHandCursor);
}

QColor BorderlessButton::textColor() const
{
    const OndrelPalette &palette = OndrelPalette::current();
    return m_tone == Tone::secondary ? palette.text().primary : palette.text().accent;
}

QSize BorderlessButton::sizeHint() const
{
    // A title 61.2 pixels wide gives 62 + 2 * 8 = 78.
    const QFontMetrics metrics(font());
    // Whole pixels up: the title is cut when its exact width is a fraction wider than the hint.
    return {qCeil(QFontMetricsF(font()).horizontalAdvance(text())) + 2 * horizontalPadding, metrics.height() + 2 * verticalPadding};
}

QSize BorderlessButton::minimumSizeHint() const
{
    // A layout that respects minimum sizes therefore never has to shorten the title.
    return sizeHint();
}

void BorderlessButton::paintContent(QPainter &painter, const QRect &inner, const QColor &color) const
{
    painter.setFont(font());
    painter.setPen(color);
    // Elision matters only when the button is made narrower than its hint.
    painter.drawText(inner, Qt::AlignCenter, QFontMetrics(font()).elidedText(text(), Qt::ElideRight, inner.width()));
}

void BorderlessButton::paintEvent(QPaintEvent *)
{
    const OndrelPalette &palette = OndrelPalette::current();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    // Disabled is tested first and wins over pressed. The opacity stays set on the painter, so it
    // also applies to what is drawn after it.
    if (!isEnabled())
        painter.setOpacity(disabledOpacity);
    else if (isDown())
        painter.setOpacity(pressedOpacity);
    QColor color = textColor();
    if (underMouse() && isEnabled()) {
        const QColor hover = withOpacity(palette.highlight, 0.6);
        painter.fillPath(continuousRoundedRect(rect(), cornerRadius), hover);
        // Still legible on the highlight.
        color = legibleText(color, composite(hover, palette.paper));
    }
    // Only the sides are inset; the full height is passed on, and the content centres itself
    // vertically.
    paintContent(painter, rect().adjusted(horizontalPadding, 0, -horizontalPadding, 0), color);
    if (m_focusRing.isShown(*this))
        FocusRing::paint(painter, rect(), cornerRadius, 2, palette);
}

void BorderlessButton::focusInEvent(QFocusEvent *event)
{
    m_focusRing.focusIn(event->reason());
    QPushButton::focusInEvent(event);
}

void BorderlessButton::keyPressEvent(QKeyEvent *event)
{
    m_focusRing.keyPressed();
    QPushButton::keyPressEvent(event);
}

void BorderlessButton::enterEvent(QEnterEvent *event)
{
    // The highlight depends on underMouse(), so entering and leaving both have to request a
    // repaint.
    update();
    QPushButton::enterEvent(event);
}

void BorderlessButton::leaveEvent(QEvent *event)
{
    update();
    QPushButton::leaveEvent(event);
}

} // namespace ondrel::design
