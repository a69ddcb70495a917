/*
 * Shows a symbol and a text side by side, measuring both from the widget's font. symbolSize() and
 * gap() feed the size hints, the elision and the painting alike, so these agree on where the text
 * starts. Setters that affect the size call updateGeometry() as well as update().
 */
#include "SymbolLabel.h"

#include "platform/Symbols.h"

#include <QEvent>
#include <QFontMetrics>
#include <QPainter>

namespace ondrel::design {

SymbolLabel::SymbolLabel(const QString &symbol, const QString &text, QWidget *parent)
    : QWidget(parent)
    , m_symbol(symbol)
    , m_text(text)
{
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setAccessibleName(text);
}

void SymbolLabel::setSymbol(const QString &symbol)
{
    if (symbol == m_symbol)
        return;
    m_symbol = symbol;
    // Going to or from an empty name adds or removes the symbol's width and gap.
    updateGeometry();
    update();
}

void SymbolLabel::setText(const QString &text)
{
    if (text == m_text)
        return;
    m_text = text;
    setAccessibleName(text);
    updateGeometry();
    update();
}

void SymbolLabel::setColor(const QColor &color)
{
    m_color = color;
    update();
}

void SymbolLabel::setElideMode(Qt::TextElideMode mode)
{
    m_elide = mode;
    updateGeometry();
    update();
}

// The symbol is as tall as the text's letters and capitals reach, a little above the x-height.
int SymbolLabel::symbolSize() const
{
    if (m_symbol.isEmpty())
        return 0;
    // With a font height of 18 the symbol is 17 and the gap 6, so the text starts at 23.
    return qRound(QFontMetrics(font()).height() * 0.95);
}

int SymbolLabel::gap() const
{
    if (m_symbol.isEmpty())
        return 0;
    return qMax(4, QFontMetrics(font()).height() / 3);
}

QColor SymbolLabel::drawnColor() const
{
    return m_color.isValid() ? m_color : palette().color(QPalette::WindowText);
}

QString SymbolLabel::shownText() const
{
    const int available = width() - symbolSize() - gap();
    if (m_elide == Qt::ElideNone)
        return m_text;
    // Clamped because the label can be narrower than its symbol and gap.
    return QFontMetrics(font()).elidedText(m_text, m_elide, qMax(0, available));
}

QSize SymbolLabel::sizeHint() const
{
    const QFontMetrics metrics(font());
    return {symbolSize() + gap() + metrics.horizontalAdvance(m_text), qMax(metrics.height(), symbolSize())};
}

QSize SymbolLabel::minimumSizeHint() const
{
    if (m_elide == Qt::ElideNone)
        return sizeHint();
    const QFontMetrics metrics(font());
    // An elided label may shrink until about three ellipses fit beside the symbol.
    return {symbolSize() + gap() + metrics.horizontalAdvance(QStringLiteral("…")) * 3, qMax(metrics.height(), symbolSize())};
}

void SymbolLabel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    const QColor color = drawnColor();
    const int size = symbolSize();
    const bool rightToLeft = layoutDirection() == Qt::RightToLeft;
    const QRectF symbolRect(rightToLeft ? width() - size : 0, (height() - size) / 2.0, size, size);
    if (size > 0)
        platform::paintSymbol(painter, symbolRect, m_symbol, color);
    painter.setFont(font());
    painter.setPen(color);
    const int textStart = size + gap();
    // Mirrored for right-to-left: at width 200 with a 17 symbol and a gap of 6, the symbol sits at
    // 183 and the text takes 0 to 177. AlignLeading follows the same direction.
    const QRect textRect = rightToLeft ? QRect(0, 0, width() - textStart, height()) : QRect(textStart, 0, width() - textStart, height());
    painter.drawText(textRect, Qt::AlignVCenter | Qt::AlignLeading | Qt::TextSingleLine, shownText());
}

void SymbolLabel::changeEvent(QEvent *event)
{
    // The hints are computed from the font, so the layout has to ask for them again.
    if (event->type() == QEvent::FontChange)
        updateGeometry();
    QWidget::changeEvent(event);
}

} // namespace ondrel::design
