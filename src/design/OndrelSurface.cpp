/*
 * Draws rounded paper surfaces and lets a surrounding widget paint their shadows, since a widget
 * cannot draw outside its own rectangle. Each surface describes itself through look(); its nearest
 * marked ancestor collects those looks in paintHostedShadows() and paints the shadows beneath the
 * surfaces. Surfaces are hosts themselves, so a card casts its shadow on the panel that holds it.
 * Changes of place, size or visibility make the host repaint. RoundedClip separately cuts its
 * content to a rounded outline.
 */
#include "OndrelSurface.h"

#include "ShadowCache.h"
#include "Squircle.h"
#include "VeskPaperSurface.h"

#include <QEvent>
#include <QPainter>
#include <QPolygon>
#include <QRegion>
#include <QVBoxLayout>

namespace ondrel::design {
namespace {

const char *const shadowHostProperty = "ondrelShadowHost";

// Starts at the parent because a surface is itself marked as a host. Null when no ancestor is
// marked, and then the shadow is painted nowhere.
QWidget *hostOf(const QWidget *surface)
{
    for (QWidget *parent = surface->parentWidget(); parent; parent = parent->parentWidget()) {
        if (parent->property(shadowHostProperty).toBool())
            return parent;
    }
    return nullptr;
}

// The part of the host in which the surface's ancestors let it show.
QRectF visibleArea(const QWidget *surface, QWidget *host)
{
    QRectF area = host->rect();
    for (QWidget *parent = surface->parentWidget(); parent && parent != host; parent = parent->parentWidget()) {
        if (!parent->isVisible())
            return {};
        // Each ancestor trims the area, so a card half scrolled out of a viewport casts no shadow
        // beyond the viewport's edge.
        area &= QRectF(parent->mapTo(host, QPoint(0, 0)), QSizeF(parent->size()));
    }
    return area;
}

QPainterPath outlinePath(const QRectF &rect, qreal cornerRadius, qreal width)
{
    // The stroke lies inside the shape, so the widget's edge does not cut it.
    const qreal inset = width / 2;
    // An outline 1.5 wide on a radius of 16 moves in by 0.75 and gets radius 15.25, which keeps
    // the curves parallel.
    return continuousRoundedRect(rect.adjusted(inset, inset, -inset, -inset), qMax<qreal>(0, cornerRadius - inset));
}

} // namespace

// Marking alone draws nothing: the host must also call paintHostedShadows() from its paintEvent(),
// after its background.
void markAsShadowHost(QWidget *host)
{
    host->setProperty(shadowHostProperty, true);
}

void paintHostedShadows(QWidget *host, QPainter &painter)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);
    for (OndrelSurface *surface : host->findChildren<OndrelSurface *>()) {
        // findChildren() goes through all levels, so surfaces with a nearer host are left to that
        // one; otherwise their shadows would be painted twice.
        if (!surface->isVisible() || hostOf(surface) != host)
            continue;
        const OndrelSurface::Look look = surface->look();
        if (look.shadowRadius <= 0 && look.shadowOffset.isNull())
            continue;
        const QRectF area = visibleArea(surface, host);
        if (area.isEmpty())
            continue;
        // Replaces the clip of the surface before; restore() brings back the caller's.
        painter.setClipRect(area);
        const QRectF rect(surface->mapTo(host, QPoint(0, 0)), QSizeF(surface->size()));
        paintShadow(painter, rect, look.cornerRadius, look.shadowColor, look.shadowRadius, look.shadowOffset);
    }
    painter.restore();
}

OndrelSurface::OndrelSurface(QWidget *parent)
    : QWidget(parent)
{
    markAsShadowHost(this);
}

void OndrelSurface::paintEvent(QPaintEvent *)
{
    const Look style = look();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPainterPath shape = continuousRoundedRect(rect(), style.cornerRadius);
    paintPaperSurface(painter, shape, OndrelPalette::current());
    if (style.overlay.alpha() > 0)
        painter.fillPath(shape, style.overlay);
    // Comes after the fill, which would cover the shadows; child widgets paint later and so lie
    // over them.
    paintHostedShadows(this, painter);
    painter.setRenderHint(QPainter::Antialiasing);
    QPen pen(style.outline, style.outlineWidth);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(outlinePath(rect(), style.cornerRadius, style.outlineWidth));
}

// Hiding counts too, as the host skips invisible surfaces and must erase the old shadow. The
// events still go on to QWidget.
bool OndrelSurface::event(QEvent *event)
{
    switch (event->type()) {
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::Show:
    case QEvent::Hide:
        // The shadow lies on the host, outside this widget.
        if (QWidget *host = hostOf(this))
            host->update();
        break;
    default:
        break;
    }
    return QWidget::event(event);
}

OndrelPanel::OndrelPanel(qreal cornerRadius, qreal shadowRadius, qreal shadowOffsetY, QWidget *parent)
    : OndrelSurface(parent)
    , m_cornerRadius(cornerRadius)
    , m_shadowRadius(shadowRadius)
    , m_shadowOffsetY(shadowOffsetY)
{
}

void OndrelPanel::setShadowOpacity(qreal dark, qreal light)
{
    m_shadowOpacityDark = dark;
    m_shadowOpacityLight = light;
    update();
}

// Built afresh on each call, so a newly activated palette shows at the next paint.
OndrelSurface::Look OndrelPanel::look() const
{
    const OndrelPalette &palette = OndrelPalette::current();
    Look look;
    look.cornerRadius = m_cornerRadius;
    look.overlay = Qt::transparent;
    look.outline = withOpacity(palette.line, 0.72);
    look.outlineWidth = 1;
    look.shadowColor = withOpacity(Qt::black, palette.dark ? m_shadowOpacityDark : m_shadowOpacityLight);
    look.shadowRadius = m_shadowRadius;
    look.shadowOffset = QPointF(0, m_shadowOffsetY);
    return look;
}

OndrelCard::OndrelCard(bool selected, qreal cornerRadius, QWidget *parent)
    : OndrelSurface(parent)
    , m_selected(selected)
    , m_cornerRadius(cornerRadius)
{
}

void OndrelCard::setSelected(bool selected)
{
    if (selected == m_selected)
        return;
    m_selected = selected;
    update();
    if (QWidget *host = parentWidget())
        host->update();
}

OndrelSurface::Look OndrelCard::look() const
{
    return lookFor(OndrelPalette::current(), m_selected, m_cornerRadius);
}

OndrelSurface::Look OndrelCard::lookFor(const OndrelPalette &palette, bool selected, qreal cornerRadius)
{
    Look look;
    look.cornerRadius = cornerRadius;
    look.overlay = selected ? withOpacity(palette.highlight, palette.dark ? 0.36 : 0.55) : QColor(Qt::transparent);
    look.outline = selected ? withOpacity(palette.accent, 0.62) : withOpacity(palette.line, 0.56);
    look.outlineWidth = selected ? 1.5 : 0.8;
    look.shadowColor = withOpacity(Qt::black, palette.dark ? 0.12 : 0.045);
    look.shadowRadius = 6;
    look.shadowOffset = QPointF(0, 2);
    return look;
}

// The layout makes content a child of the card. The card itself has no parent yet, so the caller
// must place it in one or delete it.
OndrelCard *ondrelCard(QWidget *content, bool selected, qreal cornerRadius)
{
    auto *card = new OndrelCard(selected, cornerRadius);
    auto *layout = new QVBoxLayout(card);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(content);
    return card;
}

RoundedClip::RoundedClip(qreal cornerRadius, qreal inset, QWidget *parent)
    : QWidget(parent)
    , m_cornerRadius(cornerRadius)
    , m_inset(inset)
{
}

void RoundedClip::resizeEvent(QResizeEvent *)
{
    const QRectF inner = QRectF(rect()).adjusted(m_inset, m_inset, -m_inset, -m_inset);
    const QPainterPath path = continuousRoundedRect(inner, qMax<qreal>(0, m_cornerRadius - m_inset));
    // The mask clips children too, and in whole pixels, so its edge is not smoothed.
    setMask(QRegion(path.toFillPolygon().toPolygon()));
}

} // namespace ondrel::design
