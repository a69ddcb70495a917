#include "OwnedSleep.h"

#include <QTimer>

namespace ondrel::platform {

OwnedSleep::OwnedSleep(const QObject *owner, std::chrono::milliseconds duration)
    : m_owner(owner)
    , m_duration(duration)
{
}

void OwnedSleep::await_suspend(std::coroutine_handle<> waiting)
{
    m_waiting = waiting;
    // Whichever comes first resumes: the timer is dropped with its owner, and the connection
    // to the owner's end is undone when the time is up.
    m_ownerGone = QObject::connect(m_owner.data(), &QObject::destroyed, [this] { resume(); });
    QTimer::singleShot(m_duration, m_owner.data(), [this] { resume(); });
}

void OwnedSleep::resume()
{
    QObject::disconnect(m_ownerGone);
    m_waiting.resume();
}

} // namespace ondrel::platform
