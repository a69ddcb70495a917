#pragma once

#include "design/BorderlessSymbolButton.h"

class QAction;
class QMenu;

namespace ondrel {

// "Manage" with its symbol, drawn borderless, opening a menu of actions below itself. The menu
// opens without blocking, so a redraw of the screen can go on underneath.
class ManageMenuButton : public design::BorderlessSymbolButton {
    Q_OBJECT
public:
    explicit ManageMenuButton(QWidget *parent = nullptr);

    QAction *addItem(const QString &title);
    QMenu *menu() const { return m_menu; }

private:
    void openMenu();

    QMenu *m_menu = nullptr;
};

} // namespace ondrel
