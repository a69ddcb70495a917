#pragma once

#include <QWidget>

namespace ondrel::design {

// A control with its label before it on one line; when the line is too narrow for both, the
// label goes above the control, which then takes at most the row's width.
class LabelledRow : public QWidget {
    Q_OBJECT
public:
    LabelledRow(QWidget *label, QWidget *control, QWidget *parent = nullptr);

    bool isStacked() const { return !fitsOnOneLine(width()); }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

    static constexpr int spacing = 12;
    static constexpr int stackedSpacing = 6;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    bool fitsOnOneLine(int width) const;

    QWidget *m_label;
    QWidget *m_control;
};

} // namespace ondrel::design
