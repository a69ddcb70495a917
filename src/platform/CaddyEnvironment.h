#pragma once

#include <QProcessEnvironment>
#include <QString>

namespace ondrel::platform {

// The environment of every Caddy run: the application's own, with each folder Caddy writes to
// in the data folder rather than the home folder: its data ("CaddyXDGData", as XDG_DATA_HOME),
// its configuration ("CaddyXDGConfig", as XDG_CONFIG_HOME) and the folder of the certificate
// library built into it (STEPPATH, else "~/.step", which even "caddy version" makes). The two
// folders are made first; a failure is left for Caddy to report.
QProcessEnvironment prepareCaddyEnvironment(const QString &dataFolder);

} // namespace ondrel::platform
