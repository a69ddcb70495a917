/*
 * Shows the start-up's progress in a card that fades and slides in and out. present() is the
 * entry: it passes new values to showProgress() and, when the card has to come or go, runs
 * m_transition. That animation drives the reveal, from 0 for gone to 1 for fully there, and
 * setReveal() turns it into opacity and position. A second animation, m_progress, moves the bar
 * and runs independently of the first.
 */
#include "StartupProgressCard.h"

#include "design/ActivitySpinner.h"
#include "design/OndrelLayout.h"
#include "design/OndrelPalette.h"
#include "design/OndrelProgressBar.h"
#include "design/OndrelSurface.h"
#include "design/OndrelText.h"
#include "design/ScreenKit.h"
#include "platform/Typography.h"

#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPropertyAnimation>
#include <QVBoxLayout>

namespace ondrel {

namespace layout = design::OndrelLayout;
using platform::FontDesign;
using platform::TextStyle;

namespace {

constexpr int spacing = 10;
constexpr int spinnerDiameter = 16;

} // namespace

StartupProgressCard::StartupProgressCard(QWidget *parent)
    : QWidget(parent)
{
    // The height is fixed to sizeHint(), which comes from the inner card.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    const QColor secondary = design::OndrelPalette::current().text().secondary;

    m_card = new design::OndrelCard(false, layout::cardCornerRadius, this);
    QVBoxLayout *column = design::cardColumn(m_card, spacing);

    auto *titleRow = new QHBoxLayout;
    titleRow->setSpacing(spacing);
    m_spinner = new design::ActivitySpinner(spinnerDiameter, m_card);
    m_spinner->setColor(secondary);
    titleRow->addWidget(m_spinner, 0, Qt::AlignVCenter);
    m_title = design::makeLabel(OverviewViewModel::startingTitle, platform::font(TextStyle::headline, FontDesign::rounded),
                                QColor(), m_card);
    titleRow->addWidget(m_title, 0, Qt::AlignVCenter);
    titleRow->addStretch(1);
    // The standard sans, whose digits share one width, so the count does not jitter.
    m_percent = design::makeLabel(QString(), platform::font(TextStyle::caption, FontDesign::standard), secondary, m_card);
    titleRow->addWidget(m_percent, 0, Qt::AlignVCenter);
    column->addLayout(titleRow);

    m_bar = new design::OndrelProgressBar(m_card);
    column->addWidget(m_bar);
    m_phase = design::makeLabel(QString(), platform::font(TextStyle::callout, FontDesign::rounded), secondary, m_card);
    column->addWidget(m_phase);

    m_fade = new QGraphicsOpacityEffect(this);
    m_fade->setEnabled(false);
    // The widget takes ownership of the effect. setReveal() switches it on and off from here on.
    setGraphicsEffect(m_fade);

    // The property is found by its name at run time, so a renamed property must be renamed here
    // too.
    m_transition = new QPropertyAnimation(this, "reveal", this);
    m_transition->setDuration(transitionMs);
    // Runs only when a transition reaches its end, as stop() does not emit finished(). Hiding
    // waits until here so the card stays visible while it leaves.
    connect(m_transition, &QAbstractAnimation::finished, this, [this] {
        if (!m_present)
            hide();
        emit transitionFinished(m_present);
    });

    // Interpolates between two doubles and has no target property; the connection below carries
    // each step to the bar.
    m_progress = new QVariantAnimation(this);
    m_progress->setDuration(progressAnimationMs);
    m_progress->setEasingCurve(QEasingCurve::InOutQuad);
    connect(m_progress, &QVariantAnimation::valueChanged, this,
            [this](const QVariant &value) { m_bar->setValue(value.toDouble()); });

    // Needs both m_card and m_fade, so it comes after they are created.
    setReveal(0);
    hide();
}

void StartupProgressCard::present(const std::optional<OverviewViewModel::Startup> &startup, bool animated)
{
    const bool present = startup.has_value();
    // m_present still holds the previous state here. A card that is just appearing gets its value
    // at once, and only one already present moves its bar. Without a start-up the last texts stay
    // while the card fades out.
    if (startup)
        showProgress(*startup, animated && m_present);
    // Progress updates with unchanged presence end here and leave a running transition
    // undisturbed.
    if (present == m_present)
        return;
    m_present = present;
    m_transition->stop();
    // The direct way sets the end state in one go and emits no transitionFinished().
    if (!animated) {
        setReveal(present ? 1 : 0);
        setVisible(present);
        return;
    }
    // Shown before the animation starts, at the current reveal, so the way in can be seen.
    if (present)
        show();
    m_transition->setEasingCurve(present ? QEasingCurve::OutCubic : QEasingCurve::InCubic);
    // Starts from the current reveal, not from 0 or 1: a card called back at 0.4 while leaving
    // goes on from 0.4 without a jump.
    m_transition->setStartValue(m_reveal);
    m_transition->setEndValue(present ? 1.0 : 0.0);
    m_transition->start();
}

bool StartupProgressCard::isTransitioning() const
{
    return m_transition->state() == QAbstractAnimation::Running;
}

void StartupProgressCard::showProgress(const OverviewViewModel::Startup &startup, bool animated)
{
    m_percent->setText(startup.percentText);
    m_phase->setText(startup.phase);
    // Stopped first, so the old animation cannot overwrite the new value and the bar's position is
    // settled when it is read below.
    m_progress->stop();
    if (!animated || m_bar->value() == startup.progress) {
        m_bar->setValue(startup.progress);
        return;
    }
    // Starts from where the bar stands: if it was at 0.3 on its way to 0.5 and 0.6 arrives, it
    // runs from 0.3 to 0.6.
    m_progress->setStartValue(m_bar->value());
    m_progress->setEndValue(startup.progress);
    m_progress->start();
}

void StartupProgressCard::setReveal(qreal reveal)
{
    m_reveal = reveal;
    // The effect draws the card off screen first; only worth it while the card is see-through.
    m_fade->setOpacity(reveal);
    m_fade->setEnabled(reveal < 1);
    placeCard();
}

void StartupProgressCard::placeCard()
{
    // At reveal 1 the offset is 0; at 0.5 the card sits half of slideDistance higher. It keeps its
    // full size, and the part above this widget's top edge is clipped.
    const int offset = qRound((1 - m_reveal) * slideDistance);
    m_card->setGeometry(0, -offset, width(), height());
}

QSize StartupProgressCard::sizeHint() const
{
    // There is no layout on this widget to supply a hint, so the inner card's is passed on.
    return m_card->sizeHint();
}

QSize StartupProgressCard::minimumSizeHint() const
{
    return m_card->minimumSizeHint();
}

bool StartupProgressCard::event(QEvent *event)
{
    // The card is placed by hand: when its contents ask for another size, so does this.
    if (event->type() == QEvent::LayoutRequest)
        updateGeometry();
    return QWidget::event(event);
}

void StartupProgressCard::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The card must follow the new size by hand; placeCard() uses the current reveal, so a resize
    // in mid-transition keeps the offset.
    placeCard();
}

} // namespace ondrel
