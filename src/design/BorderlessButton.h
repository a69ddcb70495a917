#pragma once

#include "FocusRing.h"

#include <QPushButton>

class QPainter;

namespace ondrel::design {

// A button drawn as its title alone, for rows of lesser actions: the accent as ink (made
// legible on the paper), or the secondary text colour for the quieter ones. Under the pointer a
// faint highlight shows its extent.
class BorderlessButton : public QPushButton {
    Q_OBJECT
public:
    enum class Tone { accent, secondary };

    BorderlessButton(const QString &title, Tone tone, QWidget *parent = nullptr);
    Tone tone() const { return m_tone; }
    // The title's colour in the current palette.
    virtual QColor textColor() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    static constexpr int horizontalPadding = 8;
    static constexpr int verticalPadding = 5;
    static constexpr qreal cornerRadius = 8;

protected:
    // Draws the title (and whatever else a kind of button shows) inside the padding, in `color`;
    // the highlight, the pressed and disabled looks and the focus ring are drawn around it.
    virtual void paintContent(QPainter &painter, const QRect &inner, const QColor &color) const;

    void paintEvent(QPaintEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    Tone m_tone;
    FocusRing m_focusRing;
};

} // namespace ondrel::design
