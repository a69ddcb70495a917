/*
 * Turns bursts of state changes into single redraws through a queued call and a pending flag.
 */
#include "StateObserver.h"

#include "models/AppState.h"

#include <QMetaObject>

namespace ondrel {

StateObserver::StateObserver(AppState &state, std::function<void()> redraw, QObject *parent)
    : QObject(parent)
    , m_redraw(std::move(redraw))
{
    connect(&state, &AppState::changed, this, &StateObserver::schedule);
}

void StateObserver::schedule()
{
    if (m_pending)
        return;
    m_pending = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            // Cleared before the redraw, so a change made during it queues another one.
            m_pending = false;
            m_redraw();
        },
        Qt::QueuedConnection);
}

} // namespace ondrel
