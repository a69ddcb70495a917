// Diagnostics: logs, cache size, library health and viewer activity.
#include "AppState.h"

namespace ondrel {

// Diagnostics arrive later; the timer and supervision already call this.
void AppState::refreshDiagnostics() {}

} // namespace ondrel
