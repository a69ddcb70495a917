#pragma once

#include "FocusRing.h"

#include <QAbstractButton>
#include <QMenu>
#include <QPointer>
#include <QStringList>

namespace ondrel::design {

// A pop-up menu button: it shows the chosen item (or none, -1) and opens a menu of all items,
// placed so that the chosen one lies over the button. Choosing another item from the menu emits
// picked() once; setCurrentIndex() from the state emits nothing. A click, Space, Return or the
// arrow keys open the menu.
class PopUpPicker : public QAbstractButton {
    Q_OBJECT
public:
    explicit PopUpPicker(QWidget *parent = nullptr);

    void setItems(const QStringList &titles);
    QStringList items() const { return m_items; }
    int currentIndex() const { return m_current; }
    // -1 or an index outside the items shows no chosen item.
    void setCurrentIndex(int index);
    QString currentText() const { return m_current < 0 ? QString() : m_items.at(m_current); }

    // Opens the menu; it stays open until an item is chosen or it is dismissed.
    void showMenu();
    // The open menu, or none.
    QMenu *menu() const { return m_menu; }
    bool showsFocusRing() const { return m_focusRing.isShown(*this); }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    static constexpr int controlHeight = 30;
    static constexpr qreal cornerRadius = 9;
    static constexpr int leadingPadding = 12;
    static constexpr int indicatorWidth = 22;

signals:
    void picked(int index);

protected:
    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;

private:
    QStringList m_items;
    int m_current = -1;
    QPointer<QMenu> m_menu;
    FocusRing m_focusRing;
};

} // namespace ondrel::design
