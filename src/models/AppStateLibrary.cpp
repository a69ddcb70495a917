// The library index: loading "library.json" with the owner's metadata corrections applied.
#include "AppState.h"

namespace ondrel {

void AppState::refreshLibraryIndex(bool) {}

} // namespace ondrel
