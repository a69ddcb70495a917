"""Facts about this computer's network for the status reply.

The LAN address and the router come from the kernel's routing table; nothing here sends a packet
except the public-address look-up (only when asked, and only to a configured service) and the
name look-up of the DuckDNS name.
"""

import fcntl
import http.client
import ipaddress
import socket
import struct
import threading
import urllib.request

NOT_DETECTED = "Not detected"

ROUTE_TABLE = "/proc/net/route"
RTF_UP = 0x1
RTF_GATEWAY = 0x2
SIOCGIFADDR = 0x8915

# The public address is only looked up through a service the owner chose; none by default.
PUBLIC_IP_URL_KEY = "publicIPLookupURL"
PUBLIC_IP_TIMEOUT_SECONDS = 3
RESOLVE_TIMEOUT_SECONDS = 2
PORT_CHECK_TIMEOUT_SECONDS = 1


def default_route(route_table=ROUTE_TABLE):
    """(interface name, gateway address) of the IPv4 default route with the lowest metric."""
    try:
        with open(route_table, encoding="ascii", errors="replace") as stream:
            lines = stream.read().splitlines()[1:]
    except OSError:
        return None
    best = None
    for line in lines:
        fields = line.split()
        if len(fields) < 8:
            continue
        try:
            destination, gateway, flags, metric, mask = (int(fields[i], 16) for i in (1, 2, 3, 6, 7))
        except ValueError:
            continue
        if destination or mask or not flags & RTF_UP or not flags & RTF_GATEWAY:
            continue
        if best is None or metric < best[0]:
            # The table prints each address as the number it is in memory, so native order.
            best = (metric, fields[0], socket.inet_ntoa(struct.pack("=I", gateway)))
    return best[1:] if best else None


def interface_address(interface, gateway):
    """The IPv4 address of `interface`; the source address towards `gateway` if that fails."""
    with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as probe:
        try:
            request = struct.pack("256s", interface.encode("utf-8", "replace")[:15])
            return socket.inet_ntoa(fcntl.ioctl(probe.fileno(), SIOCGIFADDR, request)[20:24])
        except OSError:
            pass
        try:
            # Connecting a UDP socket only picks the route; no packet leaves.
            probe.connect((gateway, 9))
            return probe.getsockname()[0]
        except OSError:
            return None


def lan_facts():
    """{"lanIP", "gateway"} as texts, NOT_DETECTED where unknown."""
    route = default_route()
    if route is None:
        return {"lanIP": NOT_DETECTED, "gateway": NOT_DETECTED}
    interface, gateway = route
    return {"lanIP": interface_address(interface, gateway) or NOT_DETECTED, "gateway": gateway}


def hostname_local():
    name = socket.gethostname().split(".", 1)[0].strip()
    return f"{name}.local" if name else NOT_DETECTED


def public_ip(config):
    """This network's public address as the configured look-up service tells it.

    The service must answer with the bare address as text. Anything else, a missing setting or a
    failure gives NOT_DETECTED.
    """
    url = config.get(PUBLIC_IP_URL_KEY)
    if not isinstance(url, str) or not url.strip().lower().startswith(("http://", "https://")):
        return NOT_DETECTED
    try:
        request = urllib.request.Request(url.strip(), headers={"User-Agent": "Ondrel"})
        with urllib.request.urlopen(request, timeout=PUBLIC_IP_TIMEOUT_SECONDS) as response:
            answer = response.read(64)
        return str(ipaddress.ip_address(answer.decode("ascii").strip()))
    except (OSError, ValueError, http.client.HTTPException):
        return NOT_DETECTED


def resolve(name, timeout=RESOLVE_TIMEOUT_SECONDS):
    """The address `name` resolves to (IPv4 first), or None when it does not within `timeout`.

    getaddrinfo has no time-out of its own, so it runs in a thread that is left behind when it is
    slow; it dies with this short-lived process.
    """
    found = []

    def look_up():
        try:
            answers = socket.getaddrinfo(name, None, type=socket.SOCK_STREAM)
        except (OSError, UnicodeError):
            return
        addresses = [answer[4][0] for answer in answers]
        found.extend(sorted(addresses, key=lambda address: ":" in address))

    worker = threading.Thread(target=look_up, name="resolve", daemon=True)
    worker.start()
    worker.join(timeout)
    return found[0] if found else None


def accepts_connections(host, port, timeout=PORT_CHECK_TIMEOUT_SECONDS):
    try:
        with socket.create_connection((host, port), timeout=timeout):
            return True
    except OSError:
        return False
