// Following the backend's scan, the movie folders and their availability, rescans and cancel.
#include "AppState.h"

namespace ondrel {

void AppState::refreshScanProgress() {}

void AppState::refreshFolderAvailability(bool) {}

void AppState::requestLibraryRescan(const QString &) {}

} // namespace ondrel
