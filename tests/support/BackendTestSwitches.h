#pragma once

#include <QByteArray>
#include <QtGlobal>

// The backend's switches for tests. It takes them only from its environment, never from its
// settings file, and the application passes its own environment on to every backend child, so
// a test sets them in its own process before the command or the server starts.
namespace ondrel::test::backendSwitches {

// The gateway serves "localhost" with certificates from Caddy's own local authority.
inline void useLoopbackGateway(bool on)
{
    if (on)
        qputenv("ONDREL_TEST_GATEWAY_LOOPBACK", "1");
    else
        qunsetenv("ONDREL_TEST_GATEWAY_LOOPBACK");
}

// A saved DuckDNS name is never looked up, so no query leaves the machine.
inline void skipNameLookup(bool on)
{
    if (on)
        qputenv("ONDREL_TEST_SKIP_NAME_LOOKUP", "1");
    else
        qunsetenv("ONDREL_TEST_SKIP_NAME_LOOKUP");
}

// DuckDNS updates go to a stand-in on 127.0.0.1 at `port`; 0 clears it.
inline void sendDuckDNSUpdatesTo(quint16 port)
{
    if (port != 0)
        qputenv("ONDREL_TEST_DUCKDNS_UPDATE_URL", "http://127.0.0.1:" + QByteArray::number(port) + "/update");
    else
        qunsetenv("ONDREL_TEST_DUCKDNS_UPDATE_URL");
}

} // namespace ondrel::test::backendSwitches
