// Themes: import, selection and the web library's appearance file.
#include "AppState.h"

namespace ondrel {

// The web appearance file arrives with the themes; the start-up already writes it.
void AppState::writeWebAppearanceConfig() {}

} // namespace ondrel
