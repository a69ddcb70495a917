"""fassino-secrets.json: the DuckDNS token and the key that signs web sessions. Owner-only."""

import secrets as random_source

from .store import backend_folder, locked, read_json_object, write_json_atomic

SECRETS_FILE_NAME = "fassino-secrets.json"


def secrets_path(folder=None):
    return (folder or backend_folder()) / SECRETS_FILE_NAME


def load(folder=None, notes=None):
    """The stored secrets (possibly empty). Keys: "duckDNSToken", "sessionKey"."""
    return read_json_object(secrets_path(folder), notes)


def update(folder=None, notes=None, **changes):
    """Stores the given secrets beside the others and returns the whole set."""
    with locked(secrets_path(folder)):
        values = load(folder, notes)
        values.update(changes)
        write_json_atomic(secrets_path(folder), values, private=True)
        return values


def _usable_key(values):
    key = values.get("sessionKey")
    return key if isinstance(key, str) and len(key) >= 32 else None


def session_key(folder=None, notes=None):
    """The session-signing key, made on first use."""
    key = _usable_key(load(folder, notes))
    if key is not None:
        return key
    with locked(secrets_path(folder)):
        # Simultaneous first sign-ins all get here; only the first makes the key, and every
        # cookie is signed with it.
        values = load(folder, notes)
        key = _usable_key(values)
        if key is None:
            key = values["sessionKey"] = random_source.token_hex(32)
            write_json_atomic(secrets_path(folder), values, private=True)
        return key


def duckdns_token(folder=None, notes=None):
    token = load(folder, notes).get("duckDNSToken")
    return token if isinstance(token, str) and token else None
