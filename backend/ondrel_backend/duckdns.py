"""The DuckDNS name and token: checking them, where they are kept, and updating the record.

The name lives in fassino-config.json ("duckDNSDomain"), where the desktop app can see it; the
token lives only in the owner-only fassino-secrets.json. The token is a password for the DuckDNS
account, so no text made here (message, error, log line) ever carries it.
"""

import http.client
import re
import urllib.error
import urllib.parse
import urllib.request

from . import secrets, testing_switches
from .config import CONFIG_FILE_NAME, read_config
from .store import read_json_object, write_json_atomic

ZONE = "duckdns.org"
DOMAIN_KEY = "duckDNSDomain"
# The update service is always DuckDNS's own, over HTTPS; only a test moves it, to a stand-in on
# loopback (testing_switches), never the settings file, which a restored backup can write.
UPDATE_URL = "https://www.duckdns.org/update"
UPDATE_TIMEOUT_SECONDS = 10
MAX_ANSWER_BYTES = 1024

_LABEL = re.compile(r"[a-z0-9](?:[a-z0-9-]{0,61}[a-z0-9])?")
# DuckDNS tokens are UUIDs.
_TOKEN = re.compile(r"[0-9a-fA-F]{8}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{12}")


class DuckDNSError(Exception):
    """A DuckDNS setting or update failed; the message is for the owner and holds no token."""


def normalise_domain(text):
    """The full DuckDNS host name for what the owner typed, or raises DuckDNSError.

    A bare account name gets the DuckDNS zone; the result is lower case and is safe to put into
    a URL or a configuration file, since it only holds letters, digits, "-" and ".".
    """
    name = text.strip().lower()
    if not name:
        raise DuckDNSError("Enter your DuckDNS name, for example myhome.duckdns.org.")
    if "." not in name:
        name = f"{name}.{ZONE}"
    if _TOKEN.search(name):
        # Keeps a token pasted into the wrong field out of settings, messages and the Caddyfile.
        raise DuckDNSError("That looks like your DuckDNS token. Enter your DuckDNS name in this "
                           "field, for example myhome.duckdns.org.")
    shown = name if name.isprintable() and len(name) <= 80 else "The name"
    if len(name) > 253 or not all(_LABEL.fullmatch(label) for label in name.split(".")):
        raise DuckDNSError(f"{shown} is not a valid host name: use letters, digits and "
                           "\"-\" between dots, with no \"-\" at the start or end of a part.")
    if not name.endswith("." + ZONE):
        raise DuckDNSError(f"{shown} is not a DuckDNS name: it must end in .{ZONE}.")
    return name


def account_label(domain):
    """The part of the name that DuckDNS knows the record by ("home" for www.home.duckdns.org)."""
    return domain[:-len(ZONE) - 1].rsplit(".", 1)[-1]


def check_token(token):
    """The token as it will be stored (surrounding spaces removed), or raises DuckDNSError."""
    token = token.strip()
    if not token:
        raise DuckDNSError("Enter your DuckDNS token.")
    if not _TOKEN.fullmatch(token):
        raise DuckDNSError("That does not look like a DuckDNS token. Copy the token shown on your "
                           "DuckDNS account page: 36 characters of digits, letters a to f and "
                           "dashes.")
    return token


def stored_domain(config):
    """The valid DuckDNS name in the settings, or None when there is none."""
    value = config.get(DOMAIN_KEY)
    if not isinstance(value, str):
        return None
    try:
        return normalise_domain(value)
    except DuckDNSError:
        return None


def remote_url(domain):
    # The gateway listens on 8443, but the router forwards public 443 to it: no port in the URL.
    return f"https://{domain}" if domain else ""


def save(folder, notes, domain, token):
    """Stores the token (secrets file) and then the name (settings file, other keys kept)."""
    secrets.update(folder, notes, duckDNSToken=token)
    path = folder / CONFIG_FILE_NAME
    config = read_json_object(path, notes)
    config[DOMAIN_KEY] = domain
    write_json_atomic(path, config)


def update(folder, notes):
    """Asks DuckDNS to point the stored name at this network's public address.

    Returns the success message; raises DuckDNSError with a token-free text otherwise.
    """
    config = read_config(folder)
    domain = stored_domain(config)
    token = secrets.duckdns_token(folder, notes)
    if domain is None or token is None:
        raise DuckDNSError("Save your DuckDNS name and token first.")
    base = update_url()
    # An empty "ip" makes DuckDNS use the address the request comes from.
    query = urllib.parse.urlencode({"domains": account_label(domain), "token": token, "ip": ""})
    request = urllib.request.Request(f"{base}{'&' if '?' in base else '?'}{query}",
                                     headers={"User-Agent": "Ondrel"})
    try:
        with urllib.request.urlopen(request, timeout=UPDATE_TIMEOUT_SECONDS) as response:
            answer = response.read(MAX_ANSWER_BYTES)
    except urllib.error.HTTPError as error:
        error.close()
        raise DuckDNSError(f"DuckDNS update failed: the service answered with HTTP status "
                           f"{error.code}.") from None
    except (OSError, http.client.HTTPException, ValueError) as error:
        reason = error.reason if isinstance(error, urllib.error.URLError) else error
        if isinstance(reason, TimeoutError):
            raise DuckDNSError(f"DuckDNS update failed: the service did not answer within "
                               f"{UPDATE_TIMEOUT_SECONDS} seconds.") from None
        raise DuckDNSError("DuckDNS update failed: could not reach the service ("
                           + without_token(describe(reason), token) + ").") from None
    text = answer.decode("utf-8", errors="replace").strip()
    if text.startswith("OK"):
        return f"DuckDNS updated: {domain} points to this network's public address."
    if text.startswith("KO"):
        raise DuckDNSError(f"DuckDNS refused the update of {domain}. Check that the name and the "
                           "token match your DuckDNS account.")
    raise DuckDNSError("DuckDNS update failed: the service gave an unexpected answer.")


def update_url():
    try:
        return testing_switches.duckdns_update_url() or UPDATE_URL
    except ValueError:
        raise DuckDNSError(f"The DuckDNS update address in {testing_switches.DUCKDNS_UPDATE_URL} "
                           "is not an http address on 127.0.0.0/8.") from None


def describe(error):
    """A short reason for a failed request, without the URL that urllib may put into its texts."""
    if isinstance(error, OSError) and error.strerror:
        return error.strerror
    text = str(error) if isinstance(error, (OSError, str)) else type(error).__name__
    return text or type(error).__name__


def without_token(text, token):
    for form in {token, urllib.parse.quote(token), urllib.parse.quote_plus(token)}:
        text = text.replace(form, "[token]")
    return text
