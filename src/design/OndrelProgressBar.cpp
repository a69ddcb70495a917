/*
 * Paints a thin progress bar that either fills to a stored fraction or runs a segment across the
 * track. The setters and the show and hide events go through updateAnimation(), which runs the
 * timer while the bar is both indeterminate and visible. The timer merely requests repaints;
 * paintEvent() works out the segment's place from the elapsed clock, so late ticks do not slow the
 * sweep.
 */
#include "OndrelProgressBar.h"

#include "OndrelPalette.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>

#include <cmath>

namespace ondrel::design {
namespace {
constexpr int sweepIntervalMs = 33;
constexpr double sweepPeriodMs = 1400;
constexpr double segmentShare = 0.3;
} // namespace

OndrelProgressBar::OndrelProgressBar(QWidget *parent)
    : QWidget(parent)
{
    setFixedHeight(barHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAccessibleName(QStringLiteral("Progress"));
    m_animation.setInterval(sweepIntervalMs);
    connect(&m_animation, &QTimer::timeout, this, qOverload<>(&QWidget::update));
}

void OndrelProgressBar::setValue(double fraction)
{
    // NaN and infinities count as 0; std::clamp would pass NaN through.
    const double clamped = std::isfinite(fraction) ? std::clamp(fraction, 0.0, 1.0) : 0.0;
    // An unchanged fraction must still end the indeterminate state.
    if (clamped == m_value && !m_indeterminate)
        return;
    m_value = clamped;
    m_indeterminate = false;
    updateAnimation();
    update();
}

void OndrelProgressBar::setIndeterminate(bool indeterminate)
{
    if (indeterminate == m_indeterminate)
        return;
    m_indeterminate = indeterminate;
    updateAnimation();
    update();
}

QSize OndrelProgressBar::sizeHint() const
{
    return {160, barHeight};
}

void OndrelProgressBar::updateAnimation()
{
    if (m_indeterminate && isVisible()) {
        // A sweep already running keeps its clock; restarting it would jump the segment back to
        // the start.
        if (!m_animation.isActive()) {
            m_clock.start();
            m_animation.start();
        }
    } else {
        m_animation.stop();
    }
}

void OndrelProgressBar::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    updateAnimation();
}

void OndrelProgressBar::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    updateAnimation();
}

void OndrelProgressBar::paintEvent(QPaintEvent *)
{
    const OndrelPalette &palette = OndrelPalette::current();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF track(rect());
    const qreal radius = track.height() / 2;
    QPainterPath trackShape;
    trackShape.addRoundedRect(track, radius, radius);
    painter.fillPath(trackShape, withOpacity(palette.ink, palette.dark ? 0.16 : 0.10));
    // Cuts off the parts of the segment that lie outside the track.
    painter.setClipPath(trackShape);

    QRectF fill = track;
    if (m_indeterminate) {
        // The segment enters on the leading side and leaves on the trailing side.
        const double phase = std::fmod(double(m_clock.isValid() ? m_clock.elapsed() : 0), sweepPeriodMs) / sweepPeriodMs;
        // On a track 160 wide the segment is 48: its left edge runs from -48, out of sight,
        // through 56 at half a period, to almost 160.
        const qreal segment = track.width() * segmentShare;
        fill.setWidth(segment);
        fill.moveLeft(-segment + phase * (track.width() + segment));
    } else {
        fill.setWidth(track.width() * m_value);
    }
    // Mirrors the fill: 0 to 40 of 160 becomes 120 to 160.
    if (layoutDirection() == Qt::RightToLeft)
        fill.moveRight(track.right() - (fill.left() - track.left()));
    if (fill.width() <= 0)
        return;
    QPainterPath fillShape;
    fillShape.addRoundedRect(fill, radius, radius);
    painter.fillPath(fillShape, palette.accent);
}

} // namespace ondrel::design
