#pragma once

#include "TrayMenu.h"

#include <QColor>
#include <QIcon>

namespace ondrel {

// The tray icon drawn from the symbol glyph, with the viewer count beside it (the icon is then
// wider than high). Drawn at the usual tray heights so the host can pick a sharp one.
QIcon trayIcon(const TrayLabel &label, const QColor &color);

} // namespace ondrel
