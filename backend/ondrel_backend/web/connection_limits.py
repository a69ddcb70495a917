"""How many connections the server serves at once, in all, from one address and through the
gateway.

Each connection holds a thread and a file descriptor while it lasts, so one client must not be
able to take them all (for example with many half-sent requests): past its share, a client's
new connections are refused with a short 503 answer while everyone else is still served.

This computer's own addresses are the gateway's, which carries every viewer from the internet,
and the app's (its health probe among others), so when a connection is accepted they share only
the total. Once a connection's request headers show that it comes through the gateway, it counts
in the gateway's share, which keeps the rest of the total for this computer and the LAN, and
the request counts for the remote viewer it carries, who may have only so many at once.
"""

import ipaddress
import threading

MAX_CONNECTIONS = 256
MAX_CONNECTIONS_PER_ADDRESS = 32
# What the gateway may hold of the total. The other 64 are more than one LAN address's share, so
# a LAN client holding all it may still leaves room for the app and this computer's browser.
MAX_GATEWAY_CONNECTIONS = 192
# A remote browser asks for a screenful of posters at once over one HTTP/2 connection, which the
# gateway spreads over as many connections here (a LAN browser opens at most six of its own).
MAX_REQUESTS_PER_REMOTE_VIEWER = 64
GATEWAY_ADDRESSES = {"127.0.0.1", "::1"}

BUSY_TEXT = "The server is busy. Try again in a moment."
RETRY_AFTER_SECONDS = 10
REFUSAL_TEXT = (BUSY_TEXT + "\n").encode("utf-8")
REFUSAL = (b"HTTP/1.1 503 Service Unavailable\r\n"
           b"Content-Type: text/plain; charset=utf-8\r\n"
           b"Content-Length: %d\r\n"
           b"Retry-After: %d\r\n"
           b"Connection: close\r\n\r\n%b" % (len(REFUSAL_TEXT), RETRY_AFTER_SECONDS, REFUSAL_TEXT))


def peer_address(client_address):
    """The client's address as text, an IPv4 address mapped into IPv6 written as IPv4."""
    address = client_address[0]
    try:
        mapped = ipaddress.ip_address(address.split("%", 1)[0])
    except ValueError:
        return address
    if mapped.version == 6 and mapped.ipv4_mapped is not None:
        return str(mapped.ipv4_mapped)
    return str(mapped)


def remote_viewer(address):
    """Whom a request forwarded for `address` counts for: the address itself, or for IPv6 its
    /64 network, which one home (or one attacker) usually has whole."""
    try:
        parsed = ipaddress.ip_address(address)
    except ValueError:
        return address
    if parsed.version == 6:
        if parsed.ipv4_mapped is not None:
            return str(parsed.ipv4_mapped)
        return str(ipaddress.ip_network((parsed, 64), strict=False))
    return str(parsed)


class ConnectionLimits:
    def __init__(self, total=MAX_CONNECTIONS, per_address=MAX_CONNECTIONS_PER_ADDRESS,
                 gateway=MAX_GATEWAY_CONNECTIONS, per_remote_viewer=MAX_REQUESTS_PER_REMOTE_VIEWER):
        self.total = total
        self.per_address = per_address
        self.gateway = gateway
        self.per_remote_viewer = per_remote_viewer
        self._lock = threading.Lock()
        self._open = {}  # address -> connections open
        self._count = 0
        self._gateway_count = 0
        self._remote_requests = {}  # remote viewer -> requests in progress

    def admit(self, address):
        """Counts a new connection from `address` and returns True, or returns False when it
        would go past a limit."""
        with self._lock:
            held = self._open.get(address, 0)
            if self._count >= self.total or (
                    held >= self.per_address and address not in GATEWAY_ADDRESSES):
                return False
            self._open[address] = held + 1
            self._count += 1
            return True

    def release(self, address):
        with self._lock:
            held = self._open.get(address, 0) - 1
            if held > 0:
                self._open[address] = held
            else:
                self._open.pop(address, None)
            self._count -= 1

    def join_gateway(self):
        """Counts a connection found to come from the gateway in the gateway's share until
        leave_gateway; False when the share is full."""
        with self._lock:
            if self._gateway_count >= self.gateway:
                return False
            self._gateway_count += 1
            return True

    def leave_gateway(self):
        with self._lock:
            self._gateway_count -= 1

    def begin_remote_request(self, viewer):
        """Counts a request that the gateway forwards for `viewer` (see remote_viewer) until
        end_remote_request; False when the viewer already has as many as it may.

        Counted per request, not per connection: the gateway sends the requests of different
        viewers over the same kept-alive connections."""
        with self._lock:
            held = self._remote_requests.get(viewer, 0)
            if held >= self.per_remote_viewer:
                return False
            self._remote_requests[viewer] = held + 1
            return True

    def end_remote_request(self, viewer):
        with self._lock:
            held = self._remote_requests.get(viewer, 0) - 1
            if held > 0:
                self._remote_requests[viewer] = held
            else:
                self._remote_requests.pop(viewer, None)

    def open_count(self):
        with self._lock:
            return self._count
