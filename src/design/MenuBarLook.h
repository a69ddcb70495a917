#pragma once

#include "OndrelPalette.h"

class QMenu;
class QMenuBar;

namespace ondrel::design {

// Dresses the window's menu bar and its drop-down menus in a palette and the rounded font: the
// bar lies on the window's wood, the menus on paper. Called again whenever the look changes.
void applyMenuBarLook(QMenuBar &menuBar, const OndrelPalette &palette);
// Dresses a menu of its own (a pop-up button's) the same way.
void applyMenuLook(QMenu &menu, const OndrelPalette &palette);

} // namespace ondrel::design
