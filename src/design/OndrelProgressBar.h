#pragma once

#include <QElapsedTimer>
#include <QTimer>
#include <QWidget>

namespace ondrel::design {

// A thin linear progress bar in the palette: the accent on a faint track. Determinate, it fills
// a fraction of its width; indeterminate, a short segment sweeps across while it is shown.
class OndrelProgressBar : public QWidget {
    Q_OBJECT
public:
    explicit OndrelProgressBar(QWidget *parent = nullptr);

    // A fraction of 0 to 1 (clamped); makes the bar determinate.
    void setValue(double fraction);
    void setIndeterminate(bool indeterminate);
    double value() const { return m_value; }
    bool isIndeterminate() const { return m_indeterminate; }
    // Whether the sweep is running (only while shown and indeterminate).
    bool isAnimating() const { return m_animation.isActive(); }

    static constexpr int barHeight = 6;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void updateAnimation();

    double m_value = 0;
    bool m_indeterminate = false;
    QTimer m_animation;
    QElapsedTimer m_clock;
};

} // namespace ondrel::design
