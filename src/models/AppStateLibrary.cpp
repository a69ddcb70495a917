// The movie library as the application follows it: index, scan status, folders, rescans.
#include "AppState.h"

namespace ondrel {

// The library operations arrive with the library feature; the timer already calls them.
void AppState::refreshLibraryIndex(bool) {}

void AppState::refreshScanProgress() {}

void AppState::refreshFolderAvailability(bool) {}

void AppState::requestLibraryRescan(const QString &) {}

} // namespace ondrel
