/*
 * Makes the folders Caddy writes to and returns the child environment with three variables
 * pointing into the data folder, replacing values they already had.
 */
#include "CaddyEnvironment.h"

#include "ChildProcess.h"

#include <QDir>

namespace ondrel::platform {

QProcessEnvironment prepareCaddyEnvironment(const QString &dataFolder)
{
    const QString data = dataFolder + QStringLiteral("/CaddyXDGData");
    const QString config = dataFolder + QStringLiteral("/CaddyXDGConfig");
    // Creates missing parents too, and accepts folders left by earlier runs.
    QDir().mkpath(data);
    QDir().mkpath(config);

    QProcessEnvironment environment = childEnvironment();
    environment.insert(QStringLiteral("XDG_DATA_HOME"), data);
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), config);
    environment.insert(QStringLiteral("STEPPATH"), data + QStringLiteral("/step"));
    return environment;
}

} // namespace ondrel::platform
