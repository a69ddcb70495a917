// The application's settings and launch at login.
#include "AppState.h"

namespace ondrel {

} // namespace ondrel
