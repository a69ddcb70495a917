#pragma once

#include "OndrelPalette.h"

#include <QList>
#include <QPainterPath>
#include <QWidget>

namespace ondrel::design {

// The lines of a background texture on a canvas of that size, each stroked on its own; none for
// "plain". Names are compared exactly: "weave" and "linen" are grids, "washi" gentle curves,
// "woodblock" a strong wavy grain, and every other name the fine wood grain.
struct TextureLines {
    QList<QPainterPath> paths;
    qreal strokeWidth = 0;
};
TextureLines textureLines(const QString &texture, QSizeF size);

// The texture's strokes in that colour.
void paintTexture(QPainter &painter, QSizeF size, const QString &texture, const QColor &stroke);

// The whole window background: the wood colour, a soft diagonal light and the texture. Kept as a
// picture per size and colours, so that a repaint only copies it.
void paintWoodBackground(QPainter &painter, const QRectF &rect, const OndrelPalette &palette);

// Fills itself with the background of the current palette, and paints the shadows of the
// surfaces that lie on it.
class VeskWoodBackground : public QWidget {
    Q_OBJECT
public:
    explicit VeskWoodBackground(QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
};

} // namespace ondrel::design
