#include "BorderlessSymbolButton.h"

#include "Contrast.h"
#include "OndrelPalette.h"
#include "Squircle.h"
#include "platform/Symbols.h"
#include "platform/Typography.h"

#include <QFocusEvent>
#include <QFontMetrics>
#include <QPainter>
#include <QtMath>

namespace ondrel::design {
namespace {

constexpr qreal disabledOpacity = 0.45;
constexpr qreal pressedOpacity = 0.6;
// The title is text: it needs the contrast of body text on the paper.
constexpr qreal textContrast = 4.5;

} // namespace

BorderlessSymbolButton::BorderlessSymbolButton(const QString &symbol, const QString &title, Role role, QWidget *parent)
    : QPushButton(title, parent)
    , m_symbol(symbol)
    , m_role(role)
{
    setFont(platform::systemFont(platform::pixelSize(platform::TextStyle::body), QFont::Medium,
                                 platform::FontDesign::rounded));
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(title);
}

QColor BorderlessSymbolButton::contentColor() const
{
    const OndrelPalette &palette = OndrelPalette::current();
    const QColor ink = m_role == Role::destructive ? palette.semantic().red : palette.accent;
    return legibleMark(ink, palette.paper, textContrast);
}

int BorderlessSymbolButton::symbolSize() const
{
    return qRound(QFontMetricsF(font()).height() * 1.05);
}

QSize BorderlessSymbolButton::sizeHint() const
{
    const QFontMetricsF metrics(font());
    // Whole pixels up: the title is cut when its exact width is a fraction wider than the hint.
    const int width = qCeil(metrics.horizontalAdvance(text())) + symbolSize() + symbolSpacing + 2 * horizontalPadding;
    return {width, qMax(qCeil(metrics.height()), symbolSize()) + 2 * verticalPadding};
}

QSize BorderlessSymbolButton::minimumSizeHint() const
{
    return sizeHint();
}

void BorderlessSymbolButton::paintEvent(QPaintEvent *)
{
    const OndrelPalette &palette = OndrelPalette::current();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    if (!isEnabled())
        painter.setOpacity(disabledOpacity);
    else if (isDown())
        painter.setOpacity(pressedOpacity);
    if (underMouse() && isEnabled())
        painter.fillPath(continuousRoundedRect(rect(), cornerRadius), withOpacity(palette.highlight, 0.6));

    const QColor color = contentColor();
    const int glyph = symbolSize();
    const QRect inner = rect().adjusted(horizontalPadding, 0, -horizontalPadding, 0);
    platform::paintSymbol(painter, QRectF(inner.left(), (height() - glyph) / 2.0, glyph, glyph), m_symbol, color);
    const QRect textRect = inner.adjusted(glyph + symbolSpacing, 0, 0, 0);
    painter.setFont(font());
    painter.setPen(color);
    painter.drawText(textRect, Qt::AlignLeading | Qt::AlignVCenter,
                     QFontMetrics(font()).elidedText(text(), Qt::ElideRight, textRect.width()));
    if (m_focusRing.isShown(*this))
        FocusRing::paint(painter, rect(), cornerRadius, 2, palette);
}

void BorderlessSymbolButton::focusInEvent(QFocusEvent *event)
{
    m_focusRing.focusIn(event->reason());
    QPushButton::focusInEvent(event);
}

void BorderlessSymbolButton::keyPressEvent(QKeyEvent *event)
{
    m_focusRing.keyPressed();
    QPushButton::keyPressEvent(event);
}

void BorderlessSymbolButton::enterEvent(QEnterEvent *event)
{
    update();
    QPushButton::enterEvent(event);
}

void BorderlessSymbolButton::leaveEvent(QEvent *event)
{
    update();
    QPushButton::leaveEvent(event);
}

} // namespace ondrel::design
