#pragma once

#include "FocusRing.h"

#include <QAbstractButton>

namespace ondrel::design {

// A setting that is on or off: its label at the leading edge and a switch at the trailing edge.
// A click anywhere on the row or Space flips it and emits clicked(bool) once; setChecked() from
// the state emits no click. The label wraps when the row is narrow.
class ToggleRow : public QAbstractButton {
    Q_OBJECT
public:
    explicit ToggleRow(const QString &label, QWidget *parent = nullptr);

    // Where the switch is drawn, at the trailing edge, centred on the first line of the label.
    QRect switchRect() const;
    bool showsFocusRing() const { return m_focusRing.isShown(*this); }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

    static constexpr int trackWidth = 38;
    static constexpr int trackHeight = 22;
    static constexpr int knobInset = 2;
    static constexpr int labelGap = 16;
    // Room for the focus ring around the switch.
    static constexpr int ringMargin = 3;

protected:
    void paintEvent(QPaintEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    QRect labelRect(int width) const;
    int firstLineTop() const;

    FocusRing m_focusRing;
};

} // namespace ondrel::design
