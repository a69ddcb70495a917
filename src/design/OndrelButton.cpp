/*
 * Paints a push button entirely by hand. The style turns kind, palette and hover state into font,
 * colours and frame; the button adds symbol, title, the pressed and disabled looks and the focus
 * ring. sizeHint reserves room with the same symbol size, gap and padding that paintEvent lays out
 * with, so the two must change together. Text colours are chosen against the fill as it appears
 * over the palette's paper.
 */
#include "OndrelButton.h"

#include "Contrast.h"
#include "Squircle.h"
#include "platform/Symbols.h"
#include "platform/Typography.h"

#include <QFocusEvent>
#include <QFontMetrics>
#include <QPainter>
#include <QtMath>

namespace ondrel::design {
namespace {

constexpr int symbolSpacing = 6;
constexpr qreal disabledOpacity = 0.45;

int symbolSize(const QFont &font)
{
    // Needs a font sized in pixels, as one sized in points reports -1. A 13-pixel font gives 15.6,
    // rounded to 16.
    return qRound(font.pixelSize() * 1.2);
}

} // namespace

QFont OndrelButtonStyle::font() const
{
    return platform::systemFont(platform::pixelSize(platform::TextStyle::body),
                                m_kind == OndrelButtonKind::primary ? QFont::DemiBold : QFont::Medium,
                                platform::FontDesign::rounded);
}

QColor OndrelButtonStyle::textColor(const OndrelPalette &palette) const
{
    return withOpacity(palette.ink, m_kind == OndrelButtonKind::primary ? 1.0 : 0.92);
}

QColor OndrelButtonStyle::legibleTextColor(const OndrelPalette &palette, bool hovered) const
{
    // The fill lets the paper through, so it is flattened first; otherwise the contrast would be
    // measured against a colour that is not on screen.
    return legibleText(textColor(palette), composite(fillColor(palette, hovered), palette.paper));
}

QColor OndrelButtonStyle::fillColor(const OndrelPalette &palette, bool hovered) const
{
    // Primary buttons keep the accent and gain opacity on hover, more strongly in dark palettes.
    // The others keep their opacity and swap paper for highlight.
    if (m_kind == OndrelButtonKind::primary)
        return withOpacity(palette.accent, palette.dark ? (hovered ? 0.42 : 0.30) : (hovered ? 0.27 : 0.17));
    return withOpacity(hovered ? palette.highlight : palette.paper, 0.78);
}

QColor OndrelButtonStyle::outlineColor(const OndrelPalette &palette) const
{
    return m_kind == OndrelButtonKind::primary ? withOpacity(palette.accent, 0.52) : withOpacity(palette.line, 0.68);
}

void OndrelButtonStyle::paintFrame(QPainter &painter, const QRectF &rect, const OndrelPalette &palette,
                                    bool hovered) const
{
    // A pen straddles its path, so half the outline width is taken off each side to keep the
    // stroke inside the rectangle; a width of 1 would give 0.5.
    const qreal inset = outlineWidth / 2;
    const QPainterPath shape = continuousRoundedRect(rect.adjusted(inset, inset, -inset, -inset), cornerRadius);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(shape, fillColor(palette, hovered));
    painter.setPen(QPen(outlineColor(palette), outlineWidth));
    // The painter is not restored afterwards, and OndrelButton::paintEvent relies on that: its
    // destructive outline is drawn with this empty brush and would otherwise risk filling the
    // shape.
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(shape);
}

OndrelButton::OndrelButton(const QString &title, OndrelButtonKind kind, QWidget *parent)
    : OndrelButton(title, QString(), kind, parent)
{
}

OndrelButton::OndrelButton(const QString &title, const QString &symbol, OndrelButtonKind kind, QWidget *parent)
    : QPushButton(title, parent)
    , m_style(kind)
    , m_symbol(symbol)
{
    setFont(m_style.font());
    setCursor(Qt::PointingHandCursor);
}

void OndrelButton::setContentAlignment(Qt::Alignment alignment)
{
    m_alignment = alignment;
    update();
}

void OndrelButton::setDestructive(bool destructive)
{
    m_destructive = destructive;
    // Only colours change, so a repaint is enough and the size hint stays valid.
    update();
}

QColor OndrelButton::titleColor(bool hovered) const
{
    const OndrelPalette &palette = OndrelPalette::current();
    if (!m_destructive)
        return m_style.legibleTextColor(palette, hovered);
    // The fill still follows the button's kind, so the red is adjusted against that fill, hover
    // included.
    const QColor fill = composite(m_style.fillColor(palette, hovered), palette.paper);
    return legibleText(palette.semantic().red, fill);
}

QSize OndrelButton::sizeHint() const
{
    const QFontMetrics metrics(font());
    // Whole pixels up: the title is cut when its exact width is a fraction wider than the hint.
    int width = qCeil(QFontMetricsF(font()).horizontalAdvance(text()));
    if (!m_symbol.isEmpty())
        width += symbolSize(font()) + symbolSpacing;
    const int height = qMax(metrics.height(), m_symbol.isEmpty() ? 0 : symbolSize(font()));
    return {width + 2 * OndrelButtonStyle::horizontalPadding,
            qMax(OndrelButtonStyle::minimumHeight, height + 2 * OndrelButtonStyle::verticalPadding)};
}

QSize OndrelButton::minimumSizeHint() const
{
    // The same as the hint, so a layout does not squeeze the button until its title is elided.
    return sizeHint();
}

void OndrelButton::paintEvent(QPaintEvent *)
{
    const OndrelPalette &palette = OndrelPalette::current();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    // Moving the origin to the centre and back makes the button shrink around its middle; scaling
    // alone would pull it towards the top left corner.
    if (isDown()) {
        const QPointF centre = QRectF(rect()).center();
        painter.translate(centre);
        painter.scale(OndrelButtonStyle::pressedScale, OndrelButtonStyle::pressedScale);
        painter.translate(-centre);
        painter.setOpacity(OndrelButtonStyle::pressedOpacity);
    }
    // setOpacity replaces the earlier value, so the two are multiplied to keep the pressed opacity
    // when both apply.
    if (!isEnabled())
        painter.setOpacity(painter.opacity() * disabledOpacity);
    const bool hovered = underMouse() && isEnabled();
    m_style.paintFrame(painter, rect(), palette, hovered);
    if (m_destructive) {
        const qreal inset = OndrelButtonStyle::outlineWidth / 2;
        // Drawn over the frame's outline on the same path, so it tints that line instead of adding
        // a second one beside it.
        painter.setPen(QPen(withOpacity(titleColor(hovered), 0.6), OndrelButtonStyle::outlineWidth));
        painter.drawPath(continuousRoundedRect(QRectF(rect()).adjusted(inset, inset, -inset, -inset),
                                               OndrelButtonStyle::cornerRadius));
    }

    // Symbol and title as one group, centred or at the leading edge.
    const QFontMetrics metrics(font());
    // Zero also stands for "no symbol" below, and then the gap is left out as well.
    const int glyph = m_symbol.isEmpty() ? 0 : symbolSize(font());
    const int contentWidth = metrics.horizontalAdvance(text()) + (glyph ? glyph + symbolSpacing : 0);
    const QRect inner = rect().adjusted(OndrelButtonStyle::horizontalPadding, 0, -OndrelButtonStyle::horizontalPadding, 0);
    // With an inner width of 100 and content 60 wide, the group starts 20 pixels in.
    int x = m_alignment & Qt::AlignLeft ? inner.left() : inner.left() + (inner.width() - contentWidth) / 2;
    const QColor color = titleColor(hovered);
    if (glyph) {
        platform::paintSymbol(painter, QRectF(x, (height() - glyph) / 2.0, glyph, glyph), m_symbol, color);
        x += glyph + symbolSpacing;
    }
    painter.setFont(font());
    painter.setPen(color);
    // QRect::right() is the last pixel inside, hence the + 1: from x = 32 to a right edge of 111
    // there are 80 pixels.
    const QString title = metrics.elidedText(text(), Qt::ElideRight, inner.right() - x + 1);
    painter.drawText(QRect(x, 0, inner.right() - x + 1, height()), Qt::AlignLeft | Qt::AlignVCenter, title);

    // Comes last, to lie on top. The pressed scaling still applies to the ring, but
    // FocusRing::paint resets the opacity to full.
    if (showsFocusRing())
        FocusRing::paint(painter, rect(), OndrelButtonStyle::cornerRadius, 2, palette);
}

void OndrelButton::focusInEvent(QFocusEvent *event)
{
    // Records whether the focus came by keyboard or by mouse, which is known only from this event.
    m_focusRing.focusIn(event->reason());
    QPushButton::focusInEvent(event);
}

void OndrelButton::enterEvent(QEnterEvent *event)
{
    // paintEvent reads underMouse(), so the hover colours appear only if entering, and likewise
    // leaving, asks for a repaint.
    update();
    QPushButton::enterEvent(event);
}

void OndrelButton::leaveEvent(QEvent *event)
{
    update();
    QPushButton::leaveEvent(event);
}

} // namespace ondrel::design
