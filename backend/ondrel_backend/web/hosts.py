"""Which Host names the web library answers, against DNS rebinding.

A page that a viewer's browser loaded from some other site can make the browser send requests
here under a name the attacker controls; refusing every Host that is not one of this server's
own names keeps such pages from reading anything.
"""

import ipaddress
import threading
import time

from .. import duckdns, network
from ..config import read_config

REFRESH_SECONDS = 10.0
WILDCARD_ADDRESSES = {"0.0.0.0", "::", ""}


def host_name(header):
    """The lower-case name or address of a Host header without port or brackets, or None when
    the header is not of that form."""
    if not isinstance(header, str):
        return None
    value = header.strip()
    if not value or any(c in value for c in " /\\@?#\t"):
        return None
    if value.startswith("["):
        end = value.find("]")
        if end < 0:
            return None
        name, rest = value[1:end], value[end + 1:]
        if rest and not (rest.startswith(":") and rest[1:].isdigit()):
            return None
    elif value.count(":") > 1:
        return None  # an IPv6 address must be in brackets
    elif ":" in value:
        name, port = value.split(":")
        if not port.isdigit():
            return None
    else:
        name = value
    name = name.rstrip(".").lower()
    return name or None


def is_loopback(name):
    if name == "localhost":
        return True
    try:
        return ipaddress.ip_address(name).is_loopback
    except ValueError:
        return False


class HostCheck:
    """Loopback, the LAN address, the ".local" name, the DuckDNS name and a specific bind
    address are this server's names; the set is looked up again every few seconds, since the
    LAN address and the settings can change while the server runs."""

    def __init__(self, folder, bind_host="127.0.0.1", clock=time.monotonic):
        self.folder = folder
        self.bind_host = (bind_host or "").strip("[]").lower()
        self.clock = clock
        self._lock = threading.Lock()
        self._names = None
        self._looked_up = 0.0

    def names(self):
        with self._lock:
            if self._names is not None and self.clock() - self._looked_up < REFRESH_SECONDS:
                return self._names
        names = set()
        if self.bind_host not in WILDCARD_ADDRESSES:
            names.add(self.bind_host)
        lan = network.lan_facts().get("lanIP")
        if lan and lan != network.NOT_DETECTED:
            names.add(lan.lower())
        local = network.hostname_local()
        if local and local != network.NOT_DETECTED:
            names.add(local.lower())
        domain = duckdns.stored_domain(read_config(self.folder))
        if domain:
            names.add(domain)
        with self._lock:
            self._names, self._looked_up = frozenset(names), self.clock()
        return self._names

    def allowed(self, header):
        name = host_name(header)
        if name is None:
            return False
        return is_loopback(name) or name in self.names()
