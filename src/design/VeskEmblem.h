#pragma once

#include <QColor>
#include <QWidget>

namespace ondrel::design {

// The emblem's fixed colours; they do not follow the theme.
struct EmblemColors {
    QColor green = QColor::fromRgbF(0.08f, 0.25f, 0.21f);
    QColor sage = QColor::fromRgbF(0.38f, 0.50f, 0.44f);
    QColor sand = QColor::fromRgbF(0.82f, 0.63f, 0.39f);
    QColor cream = QColor::fromRgbF(0.94f, 0.86f, 0.75f);

    // The same colours with the green, which outlines the whole emblem, lightened as far as it
    // takes to stand out from a dark background; on light paper nothing changes.
    EmblemColors legibleOn(const QColor &background) const;
};

// Draws the emblem, brush strokes around and across the rectangle: the curves follow its width
// and height, the stroke widths and dots its smaller side.
void paintEmblem(QPainter &painter, const QRectF &rect, const EmblemColors &colors = {});

// The emblem in a square of side `size`, centred in the widget.
class VeskEmblem : public QWidget {
    Q_OBJECT
public:
    explicit VeskEmblem(qreal size, const EmblemColors &colors = {}, QWidget *parent = nullptr);
    qreal emblemSize() const { return m_size; }
    const EmblemColors &colors() const { return m_colors; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    qreal m_size;
    EmblemColors m_colors;
};

} // namespace ondrel::design
