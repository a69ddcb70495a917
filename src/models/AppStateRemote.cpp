// Remote access: the backend's status, DuckDNS and the HTTPS gateway.
#include "AppState.h"

namespace ondrel {

// Remote access arrives later; start-up and supervision already call these.
void AppState::refreshRemoteStatus() {}

void AppState::startCaddy() {}

QString AppState::remoteAccessSummary() const
{
    return remoteStatusText();
}

} // namespace ondrel
