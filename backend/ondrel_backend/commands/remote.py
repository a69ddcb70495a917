"""Commands: remote access status, DuckDNS settings and update, and the gateway's Caddyfile."""

import os

from .. import accounts, duckdns, network, secrets, testing_switches
from ..config import read_config
from ..store import write_bytes_atomic
from . import CommandError, command, require_string

CADDYFILE_NAME = "Caddyfile"
GATEWAY_PORT = 8443
BACKEND_ADDRESS = "127.0.0.1:8000"
# The gateway's own limits: a request has to arrive whole, headers and then body, within the
# backend's own 30 s, and a connection left idle for a minute is closed, so a slow client holds
# a connection, Caddy's or the backend's, only for so long. No limit on writing: a film streams
# for hours.
GATEWAY_LIMITS = (
    "\tservers {\n"
    "\t\ttimeouts {\n"
    "\t\t\tread_header 10s\n"
    "\t\t\tread_body 30s\n"
    "\t\t\tidle 1m\n"
    "\t\t}\n"
    "\t}\n"
)
# A browser that reached the library over HTTPS keeps to HTTPS for this name (and no longer lets
# a viewer click through a certificate warning) for 90 days: long enough to span a viewer's
# visits, short enough that a name given up, or served otherwise later, is soon free of it. It
# covers this one name only (no includeSubDomains) and is not for the browsers' preload list.
STRICT_TRANSPORT_SECURITY = "max-age=7776000"
# The site: the backend's answers, each with the header above.
SITE_HANDLING = (
    f"\theader Strict-Transport-Security \"{STRICT_TRANSPORT_SECURITY}\"\n"
    f"\treverse_proxy {BACKEND_ADDRESS}\n"
)
NOT_CHECKED = "Not checked"
NOT_RESOLVED = "Not resolved"
# The site of the loopback test of the gateway (testing_switches.GATEWAY_LOOPBACK).
LOOPBACK_TEST_SITE = "localhost"


@command("status")
def status(request, context):
    config = read_config(context.folder)
    domain = duckdns.stored_domain(config)
    token = secrets.duckdns_token(context.folder, context.notes)
    if domain is None or testing_switches.skip_name_lookup():
        resolved = NOT_CHECKED
    else:
        resolved = network.resolve(domain) or NOT_RESOLVED
    lookup_public = request.get("includePublicIP") is True
    caddy = caddy_path(context.folder)
    return {
        "auth": {"adminConfigured": accounts.admin_configured(context.folder, context.notes),
                 "adminUsername": accounts.ADMIN_USERNAME},
        "duckdns": {"configured": domain is not None and token is not None,
                    "domain": domain or "", "resolvedIP": resolved},
        "network": {**network.lan_facts(), "hostnameLocal": network.hostname_local(),
                    "publicIP": network.public_ip(config) if lookup_public else network.NOT_DETECTED},
        "caddy": {"installed": caddy.is_file() and os.access(caddy, os.X_OK),
                  "running": network.accepts_connections("127.0.0.1", GATEWAY_PORT),
                  "path": str(caddy)},
        "remoteURL": duckdns.remote_url(domain),
    }


@command("configure-duckdns")
def configure_duckdns(request, context):
    try:
        domain = duckdns.normalise_domain(require_string(request, "domain", allow_empty=True))
        token = duckdns.check_token(require_string(request, "token", allow_empty=True))
    except duckdns.DuckDNSError as error:
        raise CommandError(str(error)) from None
    duckdns.save(context.folder, context.notes, domain, token)
    return {"remoteURL": duckdns.remote_url(domain),
            "message": f"DuckDNS settings saved for {domain}."}


@command("update-duckdns")
def update_duckdns(request, context):
    try:
        return {"message": duckdns.update(context.folder, context.notes)}
    except duckdns.DuckDNSError as error:
        raise CommandError(str(error)) from None


@command("write-caddyfile")
def write_caddyfile(request, context):
    if testing_switches.gateway_loopback():
        write_bytes_atomic(context.folder / CADDYFILE_NAME,
                           loopback_test_caddyfile_text().encode("utf-8"))
        return {"message": f"Caddy configuration written for {LOOPBACK_TEST_SITE}."}
    domain = duckdns.stored_domain(read_config(context.folder))
    if domain is None:
        raise CommandError("Could not prepare the Caddy configuration: save your DuckDNS name "
                           "first.")
    write_bytes_atomic(context.folder / CADDYFILE_NAME, caddyfile_text(domain).encode("utf-8"))
    return {"message": f"Caddy configuration written for {domain}."}


def caddyfile_text(domain):
    """The gateway's configuration for a name that normalise_domain accepted.

    Caddy serves HTTPS on 8443 only, which the router reaches as public 443. Nothing listens on
    port 80: no redirects, and certificates come through the TLS-ALPN challenge on 8443 instead
    of the HTTP challenge. The admin endpoint is off, since the app runs Caddy with a fixed file.
    """
    return (
        "# Written by Ondrel's backend before each gateway start; edits are replaced.\n"
        "{\n"
        "\tadmin off\n"
        f"\thttps_port {GATEWAY_PORT}\n"
        "\tauto_https disable_redirects\n"
        f"{GATEWAY_LIMITS}"
        "}\n"
        "\n"
        f"{domain} {{\n"
        "\ttls {\n"
        "\t\tissuer acme {\n"
        "\t\t\tdisable_http_challenge\n"
        f"\t\t\talt_tlsalpn_port {GATEWAY_PORT}\n"
        "\t\t}\n"
        "\t}\n"
        f"{SITE_HANDLING}"
        "}\n"
    )


def loopback_test_caddyfile_text():
    """The gateway for the loopback test: the same port, limits and site, Caddy's internal
    authority."""
    return (
        "# Written by Ondrel's backend for a loopback test of the gateway; edits are replaced.\n"
        "{\n"
        "\tadmin off\n"
        f"\thttps_port {GATEWAY_PORT}\n"
        "\tauto_https disable_redirects\n"
        "\tskip_install_trust\n"
        f"{GATEWAY_LIMITS}"
        "}\n"
        "\n"
        f"{LOOPBACK_TEST_SITE} {{\n"
        "\ttls internal\n"
        f"{SITE_HANDLING}"
        "}\n"
    )


def caddy_path(folder):
    """Our own Caddy, in the Runtime folder beside the Backend folder."""
    return folder.parent / "Runtime" / "caddy"
