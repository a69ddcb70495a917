// The application's settings, launch at login and the update check.
#include "AppState.h"

namespace ondrel {

// The update check arrives with the Settings screen; the start-up already asks for it.
void AppState::checkForUpdatesIfDue() {}

} // namespace ondrel
