#pragma once

#include "OndrelPalette.h"

#include <QPainterPath>
#include <QWidget>

namespace ondrel::design {

// The paper of panels and cards: the palette's paper with a faint diagonal light, inside shape.
void paintPaperSurface(QPainter &painter, const QPainterPath &shape, const OndrelPalette &palette);

// Paper filling the whole widget.
class VeskPaperSurface : public QWidget {
    Q_OBJECT
public:
    explicit VeskPaperSurface(QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
};

} // namespace ondrel::design
