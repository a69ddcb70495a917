#pragma once

#include "OndrelPalette.h"

#include <QPointF>
#include <QWidget>

namespace ondrel::design {

// Surfaces cast their shadows onto the widget below them, since a widget cannot paint outside
// itself. A shadow host paints, after its own background, the shadows of the surfaces whose
// nearest host it is (clipped to what its children show of them).
void markAsShadowHost(QWidget *host);
void paintHostedShadows(QWidget *host, QPainter &painter);

// A rounded paper surface with an outline and a soft shadow: the panels of the window, the cards
// of the screens. Children lie on the paper.
class OndrelSurface : public QWidget {
    Q_OBJECT
public:
    struct Look {
        qreal cornerRadius = 16;
        QColor overlay;  // over the paper; transparent for none
        QColor outline;
        qreal outlineWidth = 1;
        QColor shadowColor;
        qreal shadowRadius = 0;
        QPointF shadowOffset;
    };

    explicit OndrelSurface(QWidget *parent = nullptr);
    // How it looks in the current palette.
    virtual Look look() const = 0;

protected:
    void paintEvent(QPaintEvent *event) override;
    bool event(QEvent *event) override;
};

// A panel of the window: outline in the palette's line at 0.72, shadow in black at 0.22 (dark)
// or 0.10 (light) unless other opacities are given.
class OndrelPanel : public OndrelSurface {
    Q_OBJECT
public:
    OndrelPanel(qreal cornerRadius, qreal shadowRadius, qreal shadowOffsetY, QWidget *parent = nullptr);
    void setShadowOpacity(qreal dark, qreal light);
    Look look() const override;

private:
    qreal m_cornerRadius;
    qreal m_shadowRadius;
    qreal m_shadowOffsetY;
    qreal m_shadowOpacityDark = 0.22;
    qreal m_shadowOpacityLight = 0.10;
};

// The card every screen puts its blocks on. It adds no padding of its own.
class OndrelCard : public OndrelSurface {
    Q_OBJECT
public:
    explicit OndrelCard(bool selected = false, qreal cornerRadius = 16, QWidget *parent = nullptr);
    bool isSelected() const { return m_selected; }
    void setSelected(bool selected);
    qreal cornerRadius() const { return m_cornerRadius; }
    Look look() const override;
    // The look of a card in a palette.
    static Look lookFor(const OndrelPalette &palette, bool selected, qreal cornerRadius);

private:
    bool m_selected;
    qreal m_cornerRadius;
};

// Puts content on a card (the content keeps its own padding).
OndrelCard *ondrelCard(QWidget *content, bool selected, qreal cornerRadius);

// Clips its children to a continuous rounded rectangle of its own size, inset by `inset`.
class RoundedClip : public QWidget {
    Q_OBJECT
public:
    RoundedClip(qreal cornerRadius, qreal inset, QWidget *parent = nullptr);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    qreal m_cornerRadius;
    qreal m_inset;
};

} // namespace ondrel::design
