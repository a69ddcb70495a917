#pragma once

#include <QWidget>

namespace ondrel::design {

// A one-pixel horizontal line in the separator colour at an opacity, as wide as it is laid out.
class Divider : public QWidget {
    Q_OBJECT
public:
    explicit Divider(qreal opacity = 1.0, QWidget *parent = nullptr);
    qreal opacity() const { return m_opacity; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    qreal m_opacity;
};

} // namespace ondrel::design
