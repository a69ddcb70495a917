#pragma once

#include "FocusRing.h"

#include <QStringList>
#include <QWidget>

namespace ondrel::design {

// A row of exclusive segments, one of which (or none, -1) is chosen. A click on another segment
// or the arrow keys choose and emit picked() once; setCurrentIndex() from the state emits nothing.
class SegmentedPicker : public QWidget {
    Q_OBJECT
public:
    explicit SegmentedPicker(const QStringList &titles, QWidget *parent = nullptr);

    QStringList titles() const { return m_titles; }
    int currentIndex() const { return m_current; }
    // -1 or an index outside the titles shows no chosen segment.
    void setCurrentIndex(int index);
    QRect segmentRect(int index) const;
    int segmentAt(const QPoint &position) const;
    bool showsFocusRing() const { return m_focusRing.isShown(*this); }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    static constexpr int controlHeight = 30;
    static constexpr qreal cornerRadius = 9;
    static constexpr int segmentPadding = 14;
    static constexpr int minimumSegmentPadding = 6;
    static constexpr int selectionInset = 2;

signals:
    void picked(int index);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;

private:
    int segmentWidth(int padding) const;
    void choose(int index);

    QStringList m_titles;
    int m_current = -1;
    int m_pressed = -1;
    FocusRing m_focusRing;
};

} // namespace ondrel::design
