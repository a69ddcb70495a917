#pragma once

class QThreadPool;

namespace ondrel::platform {

// The pool for background work of low priority: runtime installation, management commands,
// probes of files. Its threads run below the interface's priority.
QThreadPool *utilityPool();

} // namespace ondrel::platform
