#pragma once

#include "OndrelPalette.h"

class QMenuBar;

namespace ondrel::design {

// Dresses the window's menu bar and its drop-down menus in a palette and the rounded font: the
// bar lies on the window's wood, the menus on paper. Called again whenever the look changes.
void applyMenuBarLook(QMenuBar &menuBar, const OndrelPalette &palette);

} // namespace ondrel::design
