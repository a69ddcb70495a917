#pragma once

#include <QElapsedTimer>
#include <QTimer>
#include <QWidget>

namespace ondrel::design {

// A small indeterminate progress spinner: a ring of spokes whose brightest one turns around,
// in the secondary text colour. It turns only while it is shown.
class ActivitySpinner : public QWidget {
    Q_OBJECT
public:
    explicit ActivitySpinner(int diameter = 16, QWidget *parent = nullptr);

    void setColor(const QColor &color);
    bool isAnimating() const { return m_timer.isActive(); }

    QSize sizeHint() const override;

    static constexpr int spokes = 8;

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    int m_diameter;
    QColor m_color;
    QTimer m_timer;
    QElapsedTimer m_clock;
};

} // namespace ondrel::design
