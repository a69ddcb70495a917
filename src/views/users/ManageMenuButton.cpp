/*
 * Builds a borderless button that owns one pop-up menu; callers add actions to it and connect to
 * their signals themselves.
 */
#include "ManageMenuButton.h"

#include "UsersViewModel.h"
#include "design/MenuBarLook.h"
#include "design/OndrelPalette.h"

#include <QMenu>

namespace ondrel {

ManageMenuButton::ManageMenuButton(QWidget *parent)
    : design::BorderlessSymbolButton(UsersViewModel::manageSymbol, UsersViewModel::manageTitle, Role::normal, parent)
    , m_menu(new QMenu(this))
{
    design::applyMenuLook(*m_menu, design::OndrelPalette::current());
    connect(this, &QPushButton::clicked, this, &ManageMenuButton::openMenu);
}

QAction *ManageMenuButton::addItem(const QString &title)
{
    return m_menu->addAction(title);
}

void ManageMenuButton::openMenu()
{
    // This is the button's lower left corner in its own coordinates, mapped because popup()
    // expects global ones.
    m_menu->popup(mapToGlobal(QPoint(0, height())));
}

} // namespace ondrel
