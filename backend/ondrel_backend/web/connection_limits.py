"""How many connections the server serves at once, in all and from one address.

Each connection holds a thread and a file descriptor while it lasts, so one client must not be
able to take them all (for example with many half-sent requests): past its share, a client's
new connections are refused with a short 503 answer while everyone else is still served.

This computer's own addresses are the gateway's, which carries every viewer from the internet,
and the app's: they share only the total.
"""

import ipaddress
import threading

MAX_CONNECTIONS = 256
MAX_CONNECTIONS_PER_ADDRESS = 32
GATEWAY_ADDRESSES = {"127.0.0.1", "::1"}

REFUSAL_TEXT = b"The server is busy. Try again in a moment.\n"
REFUSAL = (b"HTTP/1.1 503 Service Unavailable\r\n"
           b"Content-Type: text/plain; charset=utf-8\r\n"
           b"Content-Length: %d\r\n"
           b"Retry-After: 10\r\n"
           b"Connection: close\r\n\r\n%b" % (len(REFUSAL_TEXT), REFUSAL_TEXT))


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


class ConnectionLimits:
    def __init__(self, total=MAX_CONNECTIONS, per_address=MAX_CONNECTIONS_PER_ADDRESS):
        self.total = total
        self.per_address = per_address
        self._lock = threading.Lock()
        self._open = {}  # address -> connections open
        self._count = 0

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

    def open_count(self):
        with self._lock:
            return self._count
