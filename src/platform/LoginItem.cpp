#include "LoginItem.h"

#include <QFile>
#include <QStandardPaths>

namespace ondrel::platform {

QString LoginItem::entryPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
        + QStringLiteral("/autostart/ondrel.desktop");
}

bool LoginItem::isRegistered()
{
    QFile entry(entryPath());
    if (!entry.open(QIODevice::ReadOnly | QIODevice::Text))
        return false;
    while (!entry.atEnd()) {
        const QByteArray line = entry.readLine().trimmed();
        if (line.startsWith("Hidden") && line.mid(6).trimmed().startsWith('=')
            && line.mid(line.indexOf('=') + 1).trimmed() == "true")
            return false;
    }
    return true;
}

} // namespace ondrel::platform
