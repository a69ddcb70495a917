#include "Background.h"

#include <QThread>
#include <QThreadPool>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

namespace ondrel::platform {
namespace {

// One forEachInParallel: shared with its helpers, which may start after it has returned.
struct ParallelCalls {
    ParallelCalls(qsizetype total, const std::function<void(qsizetype)> &call)
        : count(total)
        , function(&call)
    {
    }
    const qsizetype count;
    const std::function<void(qsizetype)> *function; // only called for an index taken below count
    std::atomic<qsizetype> next{0};
    std::atomic<qsizetype> helpersLeft{0};
    std::mutex mutex;
    std::condition_variable allDone;
    qsizetype done = 0;
    std::exception_ptr error;
};

void takeCalls(ParallelCalls &calls)
{
    for (qsizetype index = calls.next++; index < calls.count; index = calls.next++) {
        std::exception_ptr error;
        try {
            (*calls.function)(index);
        } catch (...) {
            error = std::current_exception();
        }
        const std::lock_guard lock(calls.mutex);
        if (error && !calls.error)
            calls.error = error;
        if (++calls.done == calls.count)
            calls.allDone.notify_all();
    }
}

// Helpers start others while calls are left, a few each: all of them run after two wake-ups in
// a row rather than one wake-up per helper, and short work still wakes few threads.
void startHelpers(const std::shared_ptr<ParallelCalls> &calls, QThreadPool *pool)
{
    constexpr int fanOut = 4;
    for (int started = 0; started < fanOut; ++started) {
        if (calls->next >= calls->count || calls->helpersLeft-- <= 0)
            return;
        pool->start([calls, pool] {
            startHelpers(calls, pool);
            takeCalls(*calls);
        });
    }
}

} // namespace

QThreadPool *utilityPool()
{
    static QThreadPool *pool = [] {
        auto *created = new QThreadPool;
        created->setThreadPriority(QThread::LowPriority);
        // Management commands may wait on their child for a while; allow several at once.
        created->setMaxThreadCount(qMax(8, QThread::idealThreadCount()));
        return created;
    }();
    return pool;
}

void forEachInParallel(qsizetype count, const std::function<void(qsizetype)> &function, QThreadPool *pool)
{
    if (count <= 0)
        return;
    if (count == 1) {
        function(0);
        return;
    }
    if (!pool)
        pool = utilityPool();
    auto calls = std::make_shared<ParallelCalls>(count, function);
    // A helper that starts late finds nothing left and only lets go of the shared state.
    calls->helpersLeft = std::min<qsizetype>(count - 1, pool->maxThreadCount());
    startHelpers(calls, pool);
    takeCalls(*calls);
    std::unique_lock lock(calls->mutex);
    // Only calls that a running helper took are left to wait for.
    calls->allDone.wait(lock, [&] { return calls->done == calls->count; });
    if (calls->error)
        std::rethrow_exception(calls->error);
}

bool startDetachedThread(std::function<void()> work)
{
    try {
        std::thread(std::move(work)).detach();
        return true;
    } catch (const std::system_error &) {
        return false;
    }
}

} // namespace ondrel::platform
