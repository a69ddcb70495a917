"""The backend's own JSON files: atomic writes, private modes, locks, and damaged files moved aside.

Every file is replaced in one step (a temporary file in the same folder, then rename), so a
crash never leaves half a file; the temporary files an interrupted write leaves behind are
removed at the next start. Every read-modify-write holds the file's lock (`locked`): the server
and the management commands are separate processes that change the same files.

A file that exists but is not the JSON object it should be is never overwritten in place: it is
renamed to "<name>.damaged-<time>" and reported, so that nothing the owner had is lost without a
trace. The report goes into the reply of the management command that found it, or, when the
server found it, into the server's log and the next management reply.
"""

import contextlib
import fcntl
import json
import os
import re
import tempfile
import threading
import time
from pathlib import Path

PRIVATE_MODE = 0o600
PUBLIC_MODE = 0o644

PENDING_NOTES_FILE_NAME = "pending-notes.json"
MAX_PENDING_NOTES = 20

# What write_bytes_atomic's temporary files are called: ".<name>.<8 random characters>.tmp".
TEMPORARY_FILE_PATTERN = re.compile(r"\..+\.[a-z0-9_]{8}\.tmp")
# A younger temporary file may belong to a write still in progress in another process.
STALE_TEMPORARY_SECONDS = 3600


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


# --- Locks ---------------------------------------------------------------------------------------

class _FileLock:
    """One file's lock in this process: a thread lock, and while a thread holds it, an flock on
    "<file>.lock" that keeps other processes out."""

    def __init__(self, lock_path):
        self.lock_path = lock_path
        self.threads = threading.RLock()
        self.descriptor = None
        self.depth = 0


_file_locks_guard = threading.Lock()
_file_locks = {}


@contextlib.contextmanager
def locked(path):
    """Holds the lock of the file at `path` for a read-modify-write of it.

    Exclusive between processes and threads, and re-entrant in the thread that holds it. Where
    one holder takes several locks it takes them in this order: accounts, user state,
    revocations, secrets, pending notes; so two holders never wait for each other.
    """
    path = Path(path)
    lock_path = os.path.realpath(path.with_name(path.name + ".lock"))
    with _file_locks_guard:
        lock = _file_locks.setdefault(lock_path, _FileLock(lock_path))
    with lock.threads:
        if lock.depth == 0:
            lock.descriptor = _open_locked(lock_path, path.name)
        lock.depth += 1
        try:
            yield
        finally:
            lock.depth -= 1
            if lock.depth == 0:
                os.close(lock.descriptor)  # releases the flock
                lock.descriptor = None


def _open_locked(lock_path, name):
    try:
        os.makedirs(os.path.dirname(lock_path), exist_ok=True)
        descriptor = os.open(lock_path, os.O_RDWR | os.O_CREAT | os.O_CLOEXEC, PRIVATE_MODE)
    except OSError as error:
        raise StoreError(f"Could not lock {name}: {error.strerror or error}.") from error
    try:
        fcntl.flock(descriptor, fcntl.LOCK_EX)
    except OSError as error:
        os.close(descriptor)
        raise StoreError(f"Could not lock {name}: {error.strerror or error}.") from error
    return descriptor


# --- Reading -------------------------------------------------------------------------------------

_DAMAGED = object()


def _read_object(path, valid):
    """The object in `path`, None when there is no file, or _DAMAGED."""
    try:
        raw = path.read_bytes()
    except FileNotFoundError:
        return None
    except OSError as error:
        raise StoreError(f"Could not read {path.name}: {error.strerror or error}.") from error
    try:
        value = json.loads(raw.decode("utf-8"))
    except (UnicodeDecodeError, json.JSONDecodeError, RecursionError):
        return _DAMAGED
    if not isinstance(value, dict) or (valid is not None and not valid(value)):
        return _DAMAGED
    return value


def read_json_object(path, notes=None, valid=None, when_damaged=None):
    """Returns the JSON object stored at `path`, or {} when there is no file.

    A file that is not valid UTF-8 JSON holding an object (for which `valid(object)` holds, when
    given) is moved aside, reported to the owner (see `tell_owner`) and {} is returned;
    `when_damaged()` then runs while the file's lock is still held. A file that cannot be read at
    all raises StoreError, so the caller never replaces data it could not see.
    """
    path = Path(path)
    value = _read_object(path, valid)
    if value is _DAMAGED:
        # Looked at again under the lock: a writer may have replaced it in the meantime, and a
        # good file must never be moved aside.
        with locked(path):
            value = _read_object(path, valid)
            if value is _DAMAGED:
                moved = move_aside(path)
                tell_owner(notes, path.parent, f"{path.name} was damaged and was moved aside to {moved.name}.")
                if when_damaged is not None:
                    when_damaged()
                value = None
    return value if value is not None else {}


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


# --- Writing -------------------------------------------------------------------------------------

def write_bytes_atomic(path, data, private=False):
    """Replaces the file at `path` with `data` in one step; `private` files are owner-only."""
    write_parts_atomic(path, (data,), private=private)


def write_parts_atomic(path, parts, private=False, buffering=-1):
    """Replaces the file at `path` in one step with the byte strings `parts` yields, streamed into
    a temporary file beside it; `private` files are owner-only."""
    path = Path(path)
    mode = PRIVATE_MODE if private else PUBLIC_MODE
    try:
        path.parent.mkdir(parents=True, exist_ok=True)
        # mkstemp creates the file 0600, so a secret is never readable by others, not even briefly.
        descriptor, temporary = tempfile.mkstemp(prefix=f".{path.name}.", suffix=".tmp", dir=path.parent)
        try:
            with os.fdopen(descriptor, "wb", buffering=buffering) as stream:
                for part in parts:
                    stream.write(part)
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


def remove_stale_temporary_files(folder, older_than=STALE_TEMPORARY_SECONDS):
    """Removes the temporary files that interrupted atomic writes left in `folder` (not in its
    sub-folders) and returns their names. Only files of write_bytes_atomic's pattern that are
    older than `older_than` seconds go, so a write in progress elsewhere keeps its file."""
    removed = []
    cutoff = time.time() - older_than
    try:
        entries = list(os.scandir(folder))
    except FileNotFoundError:
        return removed
    except OSError as error:
        raise StoreError(f"Could not list {Path(folder).name}: {error.strerror or error}.") from error
    for entry in entries:
        if not TEMPORARY_FILE_PATTERN.fullmatch(entry.name):
            continue
        try:
            if entry.is_file(follow_symlinks=False) and entry.stat(follow_symlinks=False).st_mtime < cutoff:
                os.unlink(entry.path)
                removed.append(entry.name)
        except FileNotFoundError:
            pass  # its writer finished or another start removed it
        except OSError as error:
            raise StoreError(f"Could not remove {entry.name}: {error.strerror or error}.") from error
    return removed


# --- Notes nobody has seen yet -------------------------------------------------------------------

_log_unreported = None


def log_unreported_notes_with(log):
    """Sets where a note goes at once when no management reply is being made (the server's log)."""
    global _log_unreported
    _log_unreported = log


def tell_owner(notes, folder, text):
    """Tells the owner `text`: in the reply being made when `notes` collects for one; otherwise
    in the log set with log_unreported_notes_with() and, kept in `folder`, in the next
    management reply."""
    if notes is not None:
        notes.add(text)
        return
    if _log_unreported is not None:
        _log_unreported(f"warning: {text}")
    try:
        with locked(_pending_path(folder)):
            kept = _read_pending(folder)
            write_json_atomic(_pending_path(folder), {"notes": (kept + [text])[-MAX_PENDING_NOTES:]},
                              private=True)
    except StoreError as error:
        if _log_unreported is not None:
            _log_unreported(f"warning: the app will not be told: {error}")


def take_pending_notes(folder=None):
    """The notes kept for the next management reply, in the Backend folder and its cache
    folder; they are forgotten once taken."""
    taken = []
    for place in (Path(folder or backend_folder()), cache_folder(folder)):
        path = _pending_path(place)
        if not path.exists():
            continue
        with locked(path):
            taken += _read_pending(place)
            try:
                path.unlink()
            except FileNotFoundError:
                pass
            except OSError as error:
                raise StoreError(f"Could not remove {path.name}: {error.strerror or error}.") from error
    return taken


def _pending_path(folder):
    return Path(folder) / PENDING_NOTES_FILE_NAME


def _read_pending(folder):
    # Read without read_json_object: a damaged list of notes is not worth a note of its own.
    try:
        value = json.loads(_pending_path(folder).read_text(encoding="utf-8"))
    except FileNotFoundError:
        return []
    except (OSError, UnicodeDecodeError, json.JSONDecodeError, RecursionError):
        return []
    notes = value.get("notes") if isinstance(value, dict) else None
    return [note for note in notes if isinstance(note, str)] if isinstance(notes, list) else []
