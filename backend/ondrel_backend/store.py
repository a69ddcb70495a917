"""The backend's own JSON files: atomic writes, private modes, and damaged files moved aside.

Every file is replaced in one step (a temporary file in the same folder, then rename), so a
crash never leaves half a file. A file that exists but is not the JSON object it should be is
never overwritten in place: it is renamed to "<name>.damaged-<time>" and reported, so that
nothing the owner had is lost without a trace.
"""

import json
import os
import tempfile
import time
from pathlib import Path

PRIVATE_MODE = 0o600
PUBLIC_MODE = 0o644


class StoreError(Exception):
    """A file of the backend's own cannot be read or written; the message is for the owner."""


def backend_folder():
    """The Backend folder: the one that holds server.py and backend_manager.py."""
    return Path(__file__).resolve().parent.parent


def cache_folder(folder=None):
    return Path(folder or backend_folder()) / "cache"


class Notes:
    """Collects what a command should tell the owner besides its own message."""

    def __init__(self):
        self.items = []

    def add(self, text):
        self.items.append(text)


def read_json_object(path, notes=None):
    """Returns the JSON object stored at `path`, or {} when there is no file.

    A file that is not valid UTF-8 JSON holding an object is moved aside and {} is returned;
    the move is added to `notes`. A file that cannot be read at all raises StoreError, so the
    caller never replaces data it could not see.
    """
    path = Path(path)
    try:
        raw = path.read_bytes()
    except FileNotFoundError:
        return {}
    except OSError as error:
        raise StoreError(f"Could not read {path.name}: {error.strerror or error}.") from error
    try:
        value = json.loads(raw.decode("utf-8"))
    except (UnicodeDecodeError, json.JSONDecodeError):
        value = None
    if isinstance(value, dict):
        return value
    moved = move_aside(path)
    if notes is not None:
        notes.add(f"{path.name} was damaged and was moved aside to {moved.name}.")
    return {}


def move_aside(path):
    """Renames a damaged file to a free "<name>.damaged-<time>" name beside it and returns that."""
    path = Path(path)
    stamp = time.strftime("%Y%m%d-%H%M%S")
    candidate = path.with_name(f"{path.name}.damaged-{stamp}")
    counter = 1
    while candidate.exists():
        counter += 1
        candidate = path.with_name(f"{path.name}.damaged-{stamp}-{counter}")
    try:
        os.replace(path, candidate)
    except OSError as error:
        raise StoreError(f"{path.name} is damaged and could not be moved aside: "
                         f"{error.strerror or error}.") from error
    return candidate


def write_bytes_atomic(path, data, private=False):
    """Replaces the file at `path` with `data` in one step; `private` files are owner-only."""
    path = Path(path)
    mode = PRIVATE_MODE if private else PUBLIC_MODE
    try:
        path.parent.mkdir(parents=True, exist_ok=True)
        # mkstemp creates the file 0600, so a secret is never readable by others, not even briefly.
        descriptor, temporary = tempfile.mkstemp(prefix=f".{path.name}.", suffix=".tmp", dir=path.parent)
        try:
            with os.fdopen(descriptor, "wb") as stream:
                stream.write(data)
                stream.flush()
                os.fsync(stream.fileno())
            os.chmod(temporary, mode)
            os.replace(temporary, path)
        except BaseException:
            try:
                os.unlink(temporary)
            except FileNotFoundError:
                pass
            raise
    except OSError as error:
        raise StoreError(f"Could not write {path.name}: {error.strerror or error}.") from error


def write_json_atomic(path, value, private=False):
    data = (json.dumps(value, indent=2, sort_keys=True, ensure_ascii=False) + "\n").encode("utf-8")
    write_bytes_atomic(path, data, private=private)
