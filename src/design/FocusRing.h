#pragma once

#include "OndrelPalette.h"

#include <QRectF>

class QPainter;
class QWidget;

namespace ondrel::design {

// The keyboard focus ring of a clickable widget. It shows while the widget has the focus and the
// focus came from the keyboard, so that a click chooses without leaving a ring behind.
class FocusRing {
public:
    // Called from the widget's focusInEvent.
    void focusIn(Qt::FocusReason reason);
    // A key pressed on the focused widget: the user is on the keyboard, whatever brought the focus.
    void keyPressed() { m_fromKeyboard = true; }
    bool isShown(const QWidget &widget) const;

    // An accent ring of the given width just inside rect.
    static void paint(QPainter &painter, const QRectF &rect, qreal cornerRadius, qreal width,
                      const OndrelPalette &palette);

private:
    bool m_fromKeyboard = false;
};

} // namespace ondrel::design
