/*
 * Paints a ring of fading spokes whose position comes from elapsed time, not from counting ticks.
 * The timer merely requests repaints, so a late or merged tick does not slow the turn. Showing the
 * widget starts the clock and the timer, and hiding it stops the timer.
 */
#include "ActivitySpinner.h"

#include "OndrelPalette.h"

#include <QPainter>

#include <cmath>

namespace ondrel::design {
namespace {

// Integer division: 83 ms between repaints. A spoke leads for 960 / 8 = 120 ms, so some repaints
// draw the same picture again.
constexpr int frameIntervalMs = 1000 / 12;
constexpr double turnMs = 960;
constexpr qreal faintestOpacity = 0.22;

} // namespace

ActivitySpinner::ActivitySpinner(int diameter, QWidget *parent)
    : QWidget(parent)
    , m_diameter(diameter)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAccessibleName(QStringLiteral("In progress"));
    m_timer.setInterval(frameIntervalMs);
    connect(&m_timer, &QTimer::timeout, this, qOverload<>(&QWidget::update));
}

void ActivitySpinner::setColor(const QColor &color)
{
    m_color = color;
    update();
}

QSize ActivitySpinner::sizeHint() const
{
    return {m_diameter, m_diameter};
}

void ActivitySpinner::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Restarting the clock makes each showing begin with the top spoke leading.
    m_clock.start();
    m_timer.start();
}

void ActivitySpinner::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    m_timer.stop();
}

void ActivitySpinner::paintEvent(QPaintEvent *)
{
    // An unset colour is looked up at paint time, so it follows the current palette.
    const QColor color = m_color.isValid() ? m_color : OndrelPalette::current().semantic().secondaryLabel;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal side = qMin(width(), height());
    painter.translate(width() / 2.0, height() / 2.0);
    const qreal outer = side / 2.0;
    const qreal inner = outer * 0.45;
    QPen pen(color, qMax<qreal>(1.5, side / 9.0), Qt::SolidLine, Qt::RoundCap);

    // The leading spoke advances a step at a time; the ones behind it fade.
    const double elapsed = m_clock.isValid() ? double(m_clock.elapsed()) : 0.0;
    // After 300 ms this is 300 / 960 * 8 = 2.5, so spoke 2 leads. The remainder stays below a full
    // turn, which keeps the index below the spoke count.
    const int leading = int(std::fmod(elapsed, turnMs) / turnMs * spokes);
    for (int spoke = 0; spoke < spokes; ++spoke) {
        // Adding the spoke count avoids a negative remainder. With spoke 2 leading, spoke 5 is (2
        // - 5 + 8) % 8 = 5 steps behind and gets opacity 1 - 0.78 * 5 / 7, about 0.44.
        const int behind = (leading - spoke + spokes) % spokes;
        pen.setColor(withOpacity(color, 1.0 - (1.0 - faintestOpacity) * behind / (spokes - 1)));
        painter.setPen(pen);
        painter.save();
        painter.rotate(360.0 * spoke / spokes);
        // The round cap reaches half a pen width past the end point, so the outer end is pulled in
        // by that much to stay inside the widget.
        painter.drawLine(QPointF(0, -inner), QPointF(0, -outer + pen.widthF() / 2));
        painter.restore();
    }
}

} // namespace ondrel::design
