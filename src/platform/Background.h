#pragma once

#include <QtGlobal>

#include <functional>

class QThreadPool;

namespace ondrel::platform {

// The pool for background work of low priority: runtime installation, management commands,
// probes of files. Its threads run below the interface's priority.
QThreadPool *utilityPool();

// Runs function(i) for every i in [0, count) and returns when all have run, on the calling
// thread and on helpers from the pool (the utility pool when none is given). The calling thread
// takes whatever no helper has taken, so the calls complete even when no helper ever starts
// (the pool is busy, or no thread can be made); a task of the pool may call this too. An
// exception of a call is thrown again here once all have run.
void forEachInParallel(qsizetype count, const std::function<void(qsizetype)> &function,
                       QThreadPool *pool = nullptr);

// Runs the work on a detached thread of its own. False when no thread can be made (the process
// or the system is at its limit): the work is then destroyed without running.
bool startDetachedThread(std::function<void()> work);

} // namespace ondrel::platform
