/*
 * Puts a symbol before the title by overriding the colour, size and content hooks of
 * BorderlessButton, whose paintEvent still draws the highlight, the states and the focus ring.
 * Measuring and painting share symbolSize and symbolSpacing, so the hinted width matches what is
 * drawn.
 */
#include "BorderlessSymbolButton.h"

#include "Contrast.h"
#include "OndrelPalette.h"
#include "platform/Symbols.h"

#include <QFontMetrics>
#include <QPainter>
#include <QtMath>

namespace ondrel::design {
namespace {

// The title is text: it needs the contrast of body text on the paper.
constexpr qreal textContrast = 4.5;

} // namespace

// The tone passed to the base does not affect the colour here, since textColor is overridden and
// goes by the role.
BorderlessSymbolButton::BorderlessSymbolButton(const QString &symbol, const QString &title, Role role, QWidget *parent)
    : BorderlessButton(title, Tone::accent, parent)
    , m_symbol(symbol)
    , m_role(role)
{
    setAccessibleName(title);
}

QColor BorderlessSymbolButton::textColor() const
{
    const OndrelPalette &palette = OndrelPalette::current();
    const QColor ink = m_role == Role::destructive ? palette.semantic().red : palette.accent;
    // This is matched against the plain paper; under the pointer the base adjusts the result again
    // for the highlight.
    return legibleMark(ink, palette.paper, textContrast);
}

int BorderlessSymbolButton::symbolSize() const
{
    // Follows the font: a text height of 20 gives a symbol of 21 pixels.
    return qRound(QFontMetricsF(font()).height() * 1.05);
}

QSize BorderlessSymbolButton::sizeHint() const
{
    const QFontMetricsF metrics(font());
    // Whole pixels up: the title is cut when its exact width is a fraction wider than the hint.
    const int width = qCeil(metrics.horizontalAdvance(text())) + symbolSize() + symbolSpacing + 2 * horizontalPadding;
    // The taller of text and symbol decides: 21 + 2 * 5 = 31 for that font.
    return {width, qMax(qCeil(metrics.height()), symbolSize()) + 2 * verticalPadding};
}

QSize BorderlessSymbolButton::minimumSizeHint() const
{
    return sizeHint();
}

void BorderlessSymbolButton::paintContent(QPainter &painter, const QRect &inner, const QColor &color) const
{
    const int glyph = symbolSize();
    platform::paintSymbol(painter, QRectF(inner.left(), (height() - glyph) / 2.0, glyph, glyph), m_symbol, color);
    // The title gets what the symbol and the gap leave, so in a narrow button the title is
    // shortened and the symbol keeps its size.
    const QRect textRect = inner.adjusted(glyph + symbolSpacing, 0, 0, 0);
    painter.setFont(font());
    painter.setPen(color);
    painter.drawText(textRect, Qt::AlignLeading | Qt::AlignVCenter,
                     QFontMetrics(font()).elidedText(text(), Qt::ElideRight, textRect.width()));
}

} // namespace ondrel::design
