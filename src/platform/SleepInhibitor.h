#pragma once

#include "SleepActivity.h"

#include <QString>

#include <memory>

namespace ondrel::platform {

// Asks systemd-logind to hold off idle sleep ("idle:sleep", mode "block") for the returned
// activity's lifetime. Without a system bus or logind the activity holds nothing and nothing fails.
std::unique_ptr<SleepActivity> beginIdleSleepInhibition(const QString &reason);

} // namespace ondrel::platform
