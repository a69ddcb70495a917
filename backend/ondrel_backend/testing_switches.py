"""Switches that exist only for tests, taken from the environment of the test run.

None of them is ever read from a file: the settings file is written by the owner, by a restored
backup and by the migration, and none of these may move the gateway off the owner's name, stop
the name check, or send the owner's DuckDNS token to another address. The desktop app passes its
own environment on to every backend child, so a test sets them in its own process.
"""

import ipaddress
import os
import re

# "1": the gateway serves "localhost" with certificates from Caddy's own local authority, whose
# root is never installed into any trust store, so that the whole HTTPS path can be exercised on
# loopback without a DuckDNS name or a public certificate.
GATEWAY_LOOPBACK = "ONDREL_TEST_GATEWAY_LOOPBACK"
# "1": the status leaves the DuckDNS name unresolved, so that tests that save a name send no
# query to the machine's name servers.
SKIP_NAME_LOOKUP = "ONDREL_TEST_SKIP_NAME_LOOKUP"
# A stand-in for the DuckDNS update service: plain http on a 127.0.0.0/8 address only.
DUCKDNS_UPDATE_URL = "ONDREL_TEST_DUCKDNS_UPDATE_URL"

_HTTP_URL = re.compile(r"http://(?P<host>[0-9.]+)(?::(?P<port>[0-9]{1,5}))?(?:/[A-Za-z0-9._~/?=&%-]*)?")


def gateway_loopback():
    return os.environ.get(GATEWAY_LOOPBACK) == "1"


def skip_name_lookup():
    return os.environ.get(SKIP_NAME_LOOKUP) == "1"


def duckdns_update_url():
    """The test's stand-in for the DuckDNS update service, or None when no test set one.

    Any value other than an http address on 127.0.0.0/8 raises ValueError: a test that got it
    wrong fails instead of reaching a service off this machine.
    """
    value = os.environ.get(DUCKDNS_UPDATE_URL, "")
    if not value:
        return None
    match = _HTTP_URL.fullmatch(value)
    if match is None or not ipaddress.IPv4Address(match["host"]).is_loopback:
        raise ValueError(value)
    if match["port"] is not None and not 0 < int(match["port"]) < 65536:
        raise ValueError(value)
    return value
