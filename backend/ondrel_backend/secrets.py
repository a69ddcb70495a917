"""fassino-secrets.json: the DuckDNS token and the key that signs web sessions. Owner-only."""

import secrets as random_source

from .store import backend_folder, read_json_object, write_json_atomic

SECRETS_FILE_NAME = "fassino-secrets.json"


def secrets_path(folder=None):
    return (folder or backend_folder()) / SECRETS_FILE_NAME


def load(folder=None, notes=None):
    """The stored secrets (possibly empty). Keys: "duckDNSToken", "sessionKey"."""
    return read_json_object(secrets_path(folder), notes)


def update(folder=None, notes=None, **changes):
    """Stores the given secrets beside the others and returns the whole set."""
    values = load(folder, notes)
    values.update(changes)
    write_json_atomic(secrets_path(folder), values, private=True)
    return values


def session_key(folder=None, notes=None):
    """The session-signing key, made on first use."""
    values = load(folder, notes)
    key = values.get("sessionKey")
    if isinstance(key, str) and len(key) >= 32:
        return key
    return update(folder, notes, sessionKey=random_source.token_hex(32))["sessionKey"]


def duckdns_token(folder=None, notes=None):
    token = load(folder, notes).get("duckDNSToken")
    return token if isinstance(token, str) and token else None
