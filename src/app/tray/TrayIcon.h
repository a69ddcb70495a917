#pragma once

#include "TrayMenu.h"

#include <QIcon>

namespace ondrel {

// The tray icon drawn from the symbol glyph, with the viewer count beside it (the icon is then
// wider than high). Panels may be dark or light and the icon is not recoloured by them, so it is
// a light glyph with a dark rim, legible on both. Drawn at the usual tray heights so the host can
// pick a sharp one.
QIcon trayIcon(const TrayLabel &label);

} // namespace ondrel
