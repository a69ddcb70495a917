#pragma once

#include "OverviewViewModel.h"

#include <QPointer>
#include <QWidget>

#include <optional>

class QGraphicsOpacityEffect;
class QLabel;
class QPropertyAnimation;
class QVariantAnimation;

namespace ondrel {

namespace design {
class ActivitySpinner;
class OndrelCard;
class OndrelProgressBar;
} // namespace design

// The Overview's card of the start-up's progress. It is there only while the application starts,
// and comes and goes with a short fade and a slide from above; its bar glides to each new step.
class StartupProgressCard : public QWidget {
    Q_OBJECT
    // 0: gone (transparent and raised by the slide), 1: in place.
    Q_PROPERTY(qreal reveal READ reveal WRITE setReveal)
public:
    explicit StartupProgressCard(QWidget *parent = nullptr);

    // Shows the progress, or takes the card away when there is none. Animated, the card fades
    // and slides; otherwise (as the screen is first built) it is simply there or not.
    void present(const std::optional<OverviewViewModel::Startup> &startup, bool animated);

    // Whether the card is there or on its way in (not leaving, not gone).
    bool isPresent() const { return m_present; }
    bool isTransitioning() const;
    qreal reveal() const { return m_reveal; }

    design::OndrelCard *card() const { return m_card; }
    design::ActivitySpinner *spinner() const { return m_spinner; }
    QLabel *titleLabel() const { return m_title; }
    QLabel *percentLabel() const { return m_percent; }
    design::OndrelProgressBar *progressBar() const { return m_bar; }
    QLabel *phaseLabel() const { return m_phase; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    static constexpr int transitionMs = 260;
    static constexpr int slideDistance = 14;
    static constexpr int progressAnimationMs = 200;

signals:
    // A fade in or out came to its end; `present` says which.
    void transitionFinished(bool present);

protected:
    bool event(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void setReveal(qreal reveal);
    void placeCard();
    void showProgress(const OverviewViewModel::Startup &startup, bool animated);

    design::OndrelCard *m_card = nullptr;
    design::ActivitySpinner *m_spinner = nullptr;
    QLabel *m_title = nullptr;
    QLabel *m_percent = nullptr;
    design::OndrelProgressBar *m_bar = nullptr;
    QLabel *m_phase = nullptr;
    QGraphicsOpacityEffect *m_fade = nullptr;
    QPropertyAnimation *m_transition = nullptr;
    QVariantAnimation *m_progress = nullptr;
    bool m_present = false;
    qreal m_reveal = 0;
};

} // namespace ondrel
