#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace ondrel::platform {

// Starting Ondrel at login, as an XDG autostart entry ($XDG_CONFIG_HOME/autostart/ondrel.desktop).
class LoginItem {
public:
    static QString entryPath();
    // Registered: the entry exists and is not hidden.
    static bool isRegistered();

    // The Desktop Entry that starts the executable at that absolute path.
    static QByteArray entryContent(const QString &executablePath);
    // Writes the entry in one step, making the autostart folder when missing; the reason when it
    // could not.
    static std::optional<QString> registerExecutable(const QString &executablePath);
    // Removes the entry; no entry is a success. The reason when it could not.
    static std::optional<QString> unregister();
};

} // namespace ondrel::platform
