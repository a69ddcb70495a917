/*
 * Counts the restarts in a row and answers each unasked end of the gateway with a pause or with
 * none.
 */
#include "GatewayAutoStart.h"

namespace ondrel {

void GatewayAutoStart::ownerStarted()
{
    m_relaunches = 0;
    m_staysStopped = false;
}

void GatewayAutoStart::ownerStopped()
{
    m_staysStopped = true;
}

std::optional<GatewayAutoStart::Duration> GatewayAutoStart::endedByItself(Duration ranFor)
{
    if (m_staysStopped)
        return std::nullopt;
    if (ranFor >= steadyRun)
        m_relaunches = 0;
    if (m_relaunches >= relaunchLimit) {
        m_staysStopped = true;
        return std::nullopt;
    }
    // The count rises after the shift: a first pause of 2 seconds gives 2, 4 and 8 seconds, then
    // the limit of three is reached.
    return m_firstPause * (1 << m_relaunches++);
}

} // namespace ondrel
