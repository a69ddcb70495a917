#pragma once

#include <utility>

namespace ondrel {

class AppState;
struct AppStateTestAccess;

// A property of AppState that the screens watch. Anyone may read it; only AppState
// writes it. set() notifies on every write, also when the value does not change; update()
// notifies only when it does, for the periodic refreshes that mostly find nothing new.
template <typename T>
class Published {
public:
    const T &operator()() const { return m_value; }
    const T &get() const { return m_value; }

    Published(const Published &) = delete;
    Published &operator=(const Published &) = delete;

private:
    friend class AppState;
    friend struct AppStateTestAccess;

    Published(AppState *owner, T initial)
        : m_owner(owner)
        , m_value(std::move(initial))
    {
    }

    void set(T value);
    void update(T value);

    AppState *m_owner;
    T m_value;
};

} // namespace ondrel
