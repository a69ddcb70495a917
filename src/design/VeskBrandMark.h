#pragma once

#include <QColor>
#include <QPainterPath>
#include <QWidget>

namespace ondrel::design {

// The stroked brand shape in a rectangle: an arc opening to the right like a C, and two waves.
QPainterPath brandMarkPath(const QRectF &rect);
void paintBrandMark(QPainter &painter, const QRectF &rect, const QColor &color);

class VeskBrandMark : public QWidget {
    Q_OBJECT
public:
    VeskBrandMark(const QColor &color, qreal size, QWidget *parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QColor m_color;
    qreal m_size;
};

} // namespace ondrel::design
