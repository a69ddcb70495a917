#pragma once

#include <chrono>
#include <optional>

namespace ondrel {

// Whether the gateway may be started without the owner asking: not after the owner stopped it,
// and after it ended by itself only a few times in a row, each after a longer pause. The owner's
// own start lifts both; a new launch of the application starts with neither.
class GatewayAutoStart {
public:
    using Duration = std::chrono::milliseconds;

    // A gateway that ran this long had started properly: its end begins a new series of tries.
    static constexpr Duration steadyRun = std::chrono::minutes(1);
    static constexpr int relaunchLimit = 3;

    explicit GatewayAutoStart(Duration firstPause = std::chrono::seconds(2)) : m_firstPause(firstPause) {}

    void ownerStarted();
    void ownerStopped();

    // The gateway ended by itself after running for `ranFor`: the pause before an automatic
    // start may try again, or none when it now stays stopped.
    std::optional<Duration> endedByItself(Duration ranFor);

    bool staysStopped() const { return m_staysStopped; }

private:
    Duration m_firstPause;
    int m_relaunches = 0;  // in a row, since the last steady run or the owner's start
    bool m_staysStopped = false;
};

} // namespace ondrel
