#pragma once

#include <QObject>

#include <functional>

namespace ondrel {

class AppState;

// Calls a redraw function after the state changed, at most once per event-loop turn
// however many properties were written in that turn.
class StateObserver : public QObject {
    Q_OBJECT
public:
    StateObserver(AppState &state, std::function<void()> redraw, QObject *parent = nullptr);

private:
    void schedule();

    std::function<void()> m_redraw;
    bool m_pending = false;
};

} // namespace ondrel
