#pragma once

#include <QMetaObject>
#include <QPointer>

#include <chrono>
#include <coroutine>

namespace ondrel::platform {

// A wait on the calling thread's event loop, to co_await: it ends after the duration, or at
// once when the owner is destroyed (or is gone already). A coroutine that checks for its owner
// after each wait then ends with it, rather than staying suspended on a timer of its own until
// that fires, which at the end of the program never happens.
class OwnedSleep {
public:
    OwnedSleep(const QObject *owner, std::chrono::milliseconds duration);

    bool await_ready() const noexcept { return m_owner.isNull(); }
    void await_suspend(std::coroutine_handle<> waiting);
    void await_resume() const noexcept {}

private:
    void resume();

    QPointer<const QObject> m_owner;
    std::chrono::milliseconds m_duration;
    std::coroutine_handle<> m_waiting;
    QMetaObject::Connection m_ownerGone;
};

} // namespace ondrel::platform
