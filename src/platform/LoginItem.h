#pragma once

#include <QString>

namespace ondrel::platform {

// Starting Ondrel at login, as an XDG autostart entry ($XDG_CONFIG_HOME/autostart/ondrel.desktop).
class LoginItem {
public:
    static QString entryPath();
    // Registered: the entry exists and is not hidden.
    static bool isRegistered();
};

} // namespace ondrel::platform
