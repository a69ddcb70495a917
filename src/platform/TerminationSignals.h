#pragma once

namespace ondrel::platform {

// Makes SIGTERM, SIGINT and SIGHUP quit the application through its event loop, so that
// everything it owns (child processes above all) is ended in order.
void quitOnTerminationSignals();

} // namespace ondrel::platform
