// The administrator password and the viewer accounts.
#include "AppState.h"

namespace ondrel {

// Viewer accounts arrive with the Users screen; the start-up already asks for them.
void AppState::refreshViewerAccounts() {}

} // namespace ondrel
