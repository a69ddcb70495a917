"""Scan requests from the management commands to the running server.

Each request is its own small file, cache/scan-requests/<time ns>-<random>.json holding
{"action": "rescan" | "cancel", "requestedAt": <seconds since 1970>}, written atomically, so two
commands sent together both arrive. Each is followed by a ring of the server's bell
(request_bell.py); the scanner, woken by it, acts on the files in the order they were written and
deletes them.
"""

import json
import re
import secrets
import time

from ..store import StoreError, cache_folder, write_json_atomic
from .request_bell import ring

REQUESTS_FOLDER_NAME = "scan-requests"
ACTIONS = ("rescan", "cancel")
REQUEST_NAME = re.compile(r"(\d+)-([0-9a-f]{8})\.json")
# A request file is a few dozen bytes; anything bigger is not one of ours.
MAX_REQUEST_BYTES = 4096


def requests_folder(folder):
    return cache_folder(folder) / REQUESTS_FOLDER_NAME


def submit(folder, action):
    """Leaves a request for the server; raises StoreError when it cannot be written."""
    if action not in ACTIONS:
        raise ValueError(f"unknown scan request {action!r}")
    name = f"{time.time_ns()}-{secrets.token_hex(4)}.json"
    try:
        write_json_atomic(requests_folder(folder) / name, {"action": action, "requestedAt": time.time()})
    except StoreError as error:
        reason = getattr(error.__cause__, "strerror", None) or str(error)
        raise StoreError(f"The backend's cache folder cannot be written ({reason}).") from error
    ring(requests_folder(folder))


def take_all(folder):
    """Removes the waiting requests and returns their actions, oldest first.

    Files that are not requests (other names, bad content) are left alone or dropped quietly;
    temporary files of a write in progress start with "." and do not match.
    """
    try:
        entries = list(requests_folder(folder).iterdir())
    except OSError:
        return []
    waiting = []
    for path in entries:
        match = REQUEST_NAME.fullmatch(path.name)
        if match:
            waiting.append((int(match.group(1)), path.name, path))
    actions = []
    for _, _, path in sorted(waiting):
        action = _read_action(path)
        try:
            path.unlink()
        except FileNotFoundError:
            continue  # another reader took it
        except OSError:
            continue
        if action is not None:
            actions.append(action)
    return actions


def _read_action(path):
    try:
        with open(path, "rb") as stream:
            raw = stream.read(MAX_REQUEST_BYTES + 1)
        value = json.loads(raw.decode("utf-8")) if len(raw) <= MAX_REQUEST_BYTES else None
    except (OSError, UnicodeDecodeError, json.JSONDecodeError):
        return None
    action = value.get("action") if isinstance(value, dict) else None
    return action if action in ACTIONS else None
