/*
 * Paints a layered emblem from Bézier curves given in fractions of a rectangle. Each curve is
 * scaled into a path by openCurve() and then stroked one or more times, wide strokes first and
 * narrower ones on top, so the order of the calls decides which colours remain visible. Line
 * widths all derive from the smaller side, which keeps their proportions at any size. The widget
 * supplies a centred square and its stored colours.
 */
#include "VeskEmblem.h"

#include "Contrast.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>
#include <initializer_list>

namespace ondrel::design {
namespace {

// One piece of a curve without its start point, because it begins where the piece before it ended.
struct Cubic {
    QPointF c1, c2, end; // in units of the width and height
};

// Maps unit coordinates into rect, so {0.5, 0.5} is its centre. The path is left open, and with no
// segments it holds just the start point.
QPainterPath openCurve(const QRectF &rect, QPointF start, std::initializer_list<Cubic> segments)
{
    const auto at = [&](QPointF unit) {
        return QPointF(rect.left() + unit.x() * rect.width(), rect.top() + unit.y() * rect.height());
    };
    QPainterPath path(at(start));
    for (const Cubic &segment : segments)
        path.cubicTo(at(segment.c1), at(segment.c2), at(segment.end));
    return path;
}

// Round caps extend half the width beyond each end of an open curve, so the painted strokes reach
// a little further than their coordinates.
void stroke(QPainter &painter, const QPainterPath &path, const QColor &color, qreal width)
{
    QPen pen(color, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    pen.setMiterLimit(10);
    painter.strokePath(path, pen);
}

} // namespace

EmblemColors EmblemColors::legibleOn(const QColor &background) const
{
    EmblemColors colors = *this;
    // Just the green is adapted; the other three colours are copied as they are, and the object
    // this is called on stays unchanged.
    colors.green = legibleMark(green, background);
    return colors;
}

void paintEmblem(QPainter &painter, const QRectF &rect, const EmblemColors &colors)
{
    const qreal m = std::min(rect.width(), rect.height());
    // The base stroke width from which the others are taken: a smaller side of 100 gives 9.5.
    const qreal s = 0.095 * m;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);

    // One open brush stroke around the emblem, from the lower right round to the right side.
    const QPainterPath outerLoop = openCurve(rect, {0.83, 0.73},
                                             {
                                                 {{0.66, 0.86}, {0.32, 0.86}, {0.18, 0.70}},
                                                 {{0.06, 0.58}, {0.05, 0.36}, {0.17, 0.25}},
                                                 {{0.30, 0.10}, {0.58, 0.04}, {0.76, 0.16}},
                                                 {{0.90, 0.25}, {0.95, 0.44}, {0.89, 0.58}},
                                             });
    stroke(painter, outerLoop, colors.green, s);
    QColor sage = colors.sage;
    // Scaling the alpha instead of replacing it keeps a colour that is already translucent in
    // proportion.
    sage.setAlphaF(sage.alphaF() * 0.62f);
    // The same path at about half the width leaves a green rim: at a base of 9.5 the sage is 4.56
    // wide, with 2.47 of green showing on either side.
    stroke(painter, outerLoop, sage, 0.48 * s);

    // The arc that hugs the right-hand side.
    const QPainterPath arc = openCurve(rect, {0.76, 0.17},
                                       {
                                           {{0.90, 0.27}, {0.97, 0.48}, {0.91, 0.65}},
                                           {{0.86, 0.77}, {0.76, 0.81}, {0.67, 0.80}},
                                       });
    // Drawn after the outer loop, so it covers the loop where they overlap. The narrower cream
    // then runs down its middle, 2.66 on 7.79 at a base of 9.5.
    stroke(painter, arc, colors.sand, 0.82 * s);
    stroke(painter, arc, colors.cream, 0.28 * s);

    // Two waves across the lower part.
    const QPainterPath lowerWave = openCurve(rect, {0.13, 0.72},
                                             {
                                                 {{0.25, 0.80}, {0.38, 0.87}, {0.50, 0.84}},
                                                 {{0.60, 0.81}, {0.65, 0.75}, {0.73, 0.76}},
                                                 {{0.80, 0.77}, {0.86, 0.84}, {0.91, 0.83}},
                                             });
    // The lower wave goes over both the loop and the arc, and the thin sand wave after it lies on
    // top of everything drawn so far.
    stroke(painter, lowerWave, colors.green, 0.92 * s);
    const QPainterPath innerWave = openCurve(rect, {0.15, 0.67},
                                             {
                                                 {{0.26, 0.76}, {0.36, 0.82}, {0.47, 0.81}},
                                                 {{0.57, 0.80}, {0.65, 0.74}, {0.72, 0.72}},
                                             });
    stroke(painter, innerWave, colors.sand, 0.42 * s);

    QColor dots = colors.green;
    dots.setAlphaF(dots.alphaF() * 0.88f);
    // Without this the dots would also be outlined with whatever pen the caller had set.
    painter.setPen(Qt::NoPen);
    painter.setBrush(dots);
    const struct {
        qreal radius, x, y;
    } dotTable[] = {{0.018, 0.82, 0.13}, {0.012, 0.86, 0.17}, {0.009, 0.90, 0.22}, {0.010, 0.15, 0.64}};
    // Positions follow the width and height, but both radii use the smaller side, so the dots stay
    // round in an oblong rectangle. In a 100 by 100 square the first has radius 1.8 at (82, 13).
    for (const auto &dot : dotTable) {
        const QPointF centre(rect.left() + dot.x * rect.width(), rect.top() + dot.y * rect.height());
        painter.drawEllipse(centre, dot.radius * m, dot.radius * m);
    }
    painter.restore();
}

VeskEmblem::VeskEmblem(qreal size, const EmblemColors &colors, QWidget *parent)
    : QWidget(parent)
    , m_size(size)
    , m_colors(colors)
{
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // Decoration only: nothing for a screen reader to announce.
    setAccessibleName(QString());
}

QSize VeskEmblem::sizeHint() const
{
    const int side = int(std::ceil(m_size));
    return {side, side};
}

void VeskEmblem::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // If the widget is smaller than the emblem, the offsets turn negative and the emblem is
    // cropped evenly instead of shrinking.
    const QRectF square(QPointF((width() - m_size) / 2, (height() - m_size) / 2), QSizeF(m_size, m_size));
    paintEmblem(painter, square, m_colors);
}

} // namespace ondrel::design
