"""Who may sign in to the web library: the administrator, the viewers, and their sessions.

Files in the Backend folder:
- "fassino-auth.json" (owner-only): the administrator's and the viewers' password hashes.
  Viewers are a list, so they keep the order in which they were added.
- "FIRST-RUN-PASSWORD.txt" (owner-only): a random password that signs the owner in as "admin"
  until an administrator password is set; removed once one is.
- "session-revocations.json" (owner-only): under "users", per user (lower-case name) the UNIX
  time before which every session issued to them is invalid; under "sessions", the sessions
  signed out one by one, until they would have expired anyway.
- "maintenance.json": {"enabled": bool, "since": UNIX time of the last change}.

User names are matched without regard to case ("Bob" signs in as "bob"); each account keeps the
spelling it was created with. Passwords are compared in Unicode NFC, so the same password typed
on two keyboards that compose accents differently still matches.

Every change holds the changed file's lock (store.locked): commands run as separate processes
and may run at the same time as each other and as the server.
"""

import base64
import collections
import hashlib
import hmac
import math
import os
import re
import secrets as random_source
import time
import unicodedata
from pathlib import Path

from . import secrets as backend_secrets
from .store import (StoreError, backend_folder, locked, read_json_object, tell_owner,
                    write_bytes_atomic, write_json_atomic)

AUTH_FILE_NAME = "fassino-auth.json"
FIRST_RUN_FILE_NAME = "FIRST-RUN-PASSWORD.txt"
REVOCATIONS_FILE_NAME = "session-revocations.json"
MAINTENANCE_FILE_NAME = "maintenance.json"

ADMIN_USERNAME = "admin"
PASSWORD_MIN_LENGTH = 12
# The sign-in form must carry the longest password: its body is at most 4096 bytes, and 128
# characters take at most 1536 of them (a 4-byte character is sent as 12), which leaves room
# for the longest user name and return address.
PASSWORD_MAX_LENGTH = 128

HASH_ALGORITHM = "pbkdf2_sha256"
HASH_ITERATIONS = 600_000
SALT_BYTES = 16
_MAX_ITERATIONS = 100_000_000  # a stored count beyond this is damage, not a stronger hash

_USERNAME_PATTERN = re.compile(r"[A-Za-z0-9._-]{1,64}")
USERNAME_RULE = "A user name is 1 to 64 letters, digits, dots, underscores or hyphens."

Account = collections.namedtuple("Account", "username is_admin read_only")
Account.__doc__ = "A user of the web library: stored user name, administrator?, read-only guest?"


class AccountError(Exception):
    """A request about accounts was refused; the message is for the owner."""


def _folder(folder):
    return Path(folder) if folder is not None else backend_folder()


# --- Passwords -----------------------------------------------------------------------------------

def _password_bytes(password):
    try:
        return unicodedata.normalize("NFC", password).encode("utf-8")
    except UnicodeEncodeError:
        raise AccountError("The password contains characters that cannot be stored "
                           "(unpaired surrogates).") from None


def passwords_match(password, confirmation):
    """Equality as the owner sees it: canonically equivalent texts are the same password."""
    return unicodedata.normalize("NFC", password) == unicodedata.normalize("NFC", confirmation)


def password_length(password):
    return len(unicodedata.normalize("NFC", password))


def _require_password_length(password, whose):
    """AccountError unless the password's length is within the limits that apply to everyone."""
    length = password_length(password)
    if length < PASSWORD_MIN_LENGTH:
        raise AccountError(f"Use at least {PASSWORD_MIN_LENGTH} characters for {whose}.")
    if length > PASSWORD_MAX_LENGTH:
        raise AccountError(f"Use at most {PASSWORD_MAX_LENGTH} characters for {whose}.")


def hash_password(password):
    """A new salted hash record of `password` (raises AccountError for an empty password)."""
    if not isinstance(password, str) or not password:
        raise AccountError("The password must not be empty.")
    salt = random_source.token_bytes(SALT_BYTES)
    digest = hashlib.pbkdf2_hmac("sha256", _password_bytes(password), salt, HASH_ITERATIONS)
    return {
        "algorithm": HASH_ALGORITHM,
        "iterations": HASH_ITERATIONS,
        "salt": base64.b64encode(salt).decode("ascii"),
        "hash": base64.b64encode(digest).decode("ascii"),
    }


def _decode_record(record):
    """(iterations, salt, digest) of a stored hash record, or None when it is not one."""
    if not isinstance(record, dict) or record.get("algorithm") != HASH_ALGORITHM:
        return None
    iterations = record.get("iterations")
    if type(iterations) is not int or not 1 <= iterations <= _MAX_ITERATIONS:
        return None
    try:
        salt = base64.b64decode(record.get("salt"), validate=True)
        digest = base64.b64decode(record.get("hash"), validate=True)
    except (TypeError, ValueError):
        return None
    if not salt or len(digest) != hashlib.sha256().digest_size:
        return None
    return iterations, salt, digest


_TIMING_SALT = random_source.token_bytes(SALT_BYTES)


def _burn_hash_time(password):
    """Spends what a real check costs, so a wrong user name answers no faster than a wrong password."""
    try:
        data = _password_bytes(password)
    except AccountError:
        data = b""
    hashlib.pbkdf2_hmac("sha256", data, _TIMING_SALT, HASH_ITERATIONS)


def _check_record(record, password):
    decoded = _decode_record(record)
    if decoded is None:
        return False
    iterations, salt, digest = decoded
    try:
        data = _password_bytes(password)
    except AccountError:
        return False
    return hmac.compare_digest(hashlib.pbkdf2_hmac("sha256", data, salt, iterations), digest)


# --- User names ----------------------------------------------------------------------------------

def clean_username(username):
    """The user name with surrounding white space removed; AccountError when it breaks the rule.

    The app sends the name as typed, spaces included.
    """
    if not isinstance(username, str):
        raise AccountError(USERNAME_RULE)
    name = username.strip()
    if not _USERNAME_PATTERN.fullmatch(name):
        raise AccountError(USERNAME_RULE)
    return name


def _same_name(a, b):
    return a.lower() == b.lower()


def is_admin_name(username):
    return _same_name(username, ADMIN_USERNAME)


# --- fassino-auth.json ---------------------------------------------------------------------------

def auth_path(folder=None):
    return _folder(folder) / AUTH_FILE_NAME


def _well_formed(document):
    admin = document.get("admin")
    if admin is not None and (not isinstance(admin, dict) or _decode_record(admin.get("password")) is None):
        return False
    viewers = document.get("viewers", [])
    if not isinstance(viewers, list):
        return False
    seen = set()
    for viewer in viewers:
        if not isinstance(viewer, dict):
            return False
        name = viewer.get("username")
        if (not isinstance(name, str) or not _USERNAME_PATTERN.fullmatch(name) or is_admin_name(name)
                or name.lower() in seen or not isinstance(viewer.get("readOnly"), bool)
                or _decode_record(viewer.get("password")) is None):
            return False
        seen.add(name.lower())
    return True


def _load_auth(folder, notes):
    """{"admin": record or None, "viewers": [...]} from the auth file.

    A file that is not JSON, or JSON of another shape, is moved aside and reported, and the
    accounts start empty. The next change then writes a new file holding only what that change
    adds; the old accounts stay on disk in the moved file, for the owner to restore by hand.
    """
    document = read_json_object(auth_path(folder), notes, valid=_well_formed)
    return {"admin": document.get("admin"), "viewers": list(document.get("viewers", []))}


def _save_auth(folder, accounts):
    document = {"version": 1, "viewers": accounts["viewers"]}
    if accounts["admin"] is not None:
        document["admin"] = accounts["admin"]
    write_json_atomic(auth_path(folder), document, private=True)


def _find_viewer(accounts, username):
    for index, viewer in enumerate(accounts["viewers"]):
        if _same_name(viewer["username"], username):
            return index, viewer
    return None, None


def admin_configured(folder=None, notes=None):
    """Whether an administrator password has been set (else only the first-run password works)."""
    return _load_auth(folder, notes)["admin"] is not None


def list_viewers(folder=None, notes=None):
    """The viewer accounts, in the order they were added."""
    return [Account(viewer["username"], False, viewer["readOnly"])
            for viewer in _load_auth(folder, notes)["viewers"]]


def find_user(folder=None, username="", notes=None):
    """The account named `username` (any case; "admin" always exists), or None."""
    if not isinstance(username, str):
        return None
    name = username.strip()
    if is_admin_name(name):
        return Account(ADMIN_USERNAME, True, False)
    _, viewer = _find_viewer(_load_auth(folder, notes), name)
    return Account(viewer["username"], False, viewer["readOnly"]) if viewer else None


def verify_password(folder=None, username="", password="", notes=None):
    """The Account when `password` is right for `username`, else None.

    Until an administrator password is set, "admin" signs in with the first-run password.
    Raises StoreError when the account file cannot be read at all.
    """
    if not isinstance(username, str) or not isinstance(password, str) or not password:
        return None
    name = username.strip()
    accounts = _load_auth(folder, notes)
    if is_admin_name(name):
        if accounts["admin"] is not None:
            ok = _check_record(accounts["admin"]["password"], password)
        else:
            first_run = read_first_run_password(folder)
            ok = first_run is not None and hmac.compare_digest(
                first_run.encode("utf-8"), password.encode("utf-8", "surrogatepass"))
        return Account(ADMIN_USERNAME, True, False) if ok else None
    _, viewer = _find_viewer(accounts, name)
    if viewer is None:
        _burn_hash_time(password)
        return None
    if not _check_record(viewer["password"], password):
        return None
    return Account(viewer["username"], False, viewer["readOnly"])


def set_admin_password(folder=None, password="", notes=None):
    """Stores the administrator password, ends admin's older sessions and the first-run password."""
    _require_password_length(password, "the admin password")
    record = hash_password(password)
    with locked(auth_path(folder)):
        accounts = _load_auth(folder, notes)
        accounts["admin"] = {"username": ADMIN_USERNAME, "password": record, "changedAt": time.time()}
        _save_auth(folder, accounts)
        revoke_sessions(folder, ADMIN_USERNAME, notes)
        _remove_first_run_file(folder, notes)


def add_or_update_viewer(folder=None, username="", password="", read_only=False, notes=None):
    """Adds a viewer, or gives an existing one (any case) this password and read-only flag.

    Returns (stored user name, True when it was added). Updating ends the viewer's sessions.
    """
    name = clean_username(username)
    if is_admin_name(name):
        raise AccountError(f"“{ADMIN_USERNAME}” is reserved for the administrator.")
    _require_password_length(password, "a viewer's password")
    record = hash_password(password)  # before the lock: hashing takes a noticeable moment
    with locked(auth_path(folder)):
        accounts = _load_auth(folder, notes)
        index, viewer = _find_viewer(accounts, name)
        now = time.time()
        if viewer is None:
            accounts["viewers"].append({"username": name, "readOnly": bool(read_only),
                                        "password": record, "createdAt": now})
            _save_auth(folder, accounts)
            return name, True
        accounts["viewers"][index] = {**viewer, "readOnly": bool(read_only), "password": record,
                                      "changedAt": now}
        _save_auth(folder, accounts)
        revoke_sessions(folder, viewer["username"], notes)
        return viewer["username"], False


def _require_viewer(accounts, name):
    if is_admin_name(name):
        raise AccountError(f"“{ADMIN_USERNAME}” is the administrator, not a viewer.")
    index, viewer = _find_viewer(accounts, name)
    if viewer is None:
        raise AccountError(f"There is no viewer named “{name}”.")
    return index, viewer


def reset_viewer_password(folder=None, username="", password="", notes=None):
    """Gives an existing viewer a new password and ends their sessions; returns the stored name."""
    name = clean_username(username)
    _require_viewer(_load_auth(folder, notes), name)  # refuse unknown names before hashing
    _require_password_length(password, "a viewer's password")
    record = hash_password(password)
    with locked(auth_path(folder)):
        accounts = _load_auth(folder, notes)
        index, viewer = _require_viewer(accounts, name)
        accounts["viewers"][index] = {**viewer, "password": record, "changedAt": time.time()}
        _save_auth(folder, accounts)
        revoke_sessions(folder, viewer["username"], notes)
        return viewer["username"]


def remove_viewer(folder=None, username="", notes=None):
    """Deletes a viewer account and ends their sessions; returns the stored name.

    The revocation entry is set rather than dropped: a session cookie of the deleted user must
    stay invalid even if a new account later takes the same name.
    """
    name = clean_username(username)
    with locked(auth_path(folder)):
        accounts = _load_auth(folder, notes)
        index, viewer = _require_viewer(accounts, name)
        del accounts["viewers"][index]
        _save_auth(folder, accounts)
        revoke_sessions(folder, viewer["username"], notes)
        return viewer["username"]


# --- FIRST-RUN-PASSWORD.txt ----------------------------------------------------------------------

def first_run_password_path(folder=None):
    return _folder(folder) / FIRST_RUN_FILE_NAME


def read_first_run_password(folder=None):
    """The first-run password, or None when there is no usable one."""
    try:
        text = first_run_password_path(folder).read_text(encoding="utf-8")
    except (OSError, UnicodeDecodeError):
        return None
    lines = text.splitlines()
    password = lines[0].strip() if lines else ""
    return password if len(password) >= 16 else None


def ensure_first_run_password(folder=None, notes=None):
    """Makes sure the owner can sign in as "admin" before any administrator password is set.

    Without an administrator password, keeps (or creates) FIRST-RUN-PASSWORD.txt, owner-only, and
    returns its path; with one, removes a left-over file and returns None. Safe to call at every
    start.
    """
    with locked(auth_path(folder)):  # the first-run password lives and dies with the admin's
        if admin_configured(folder, notes):
            _remove_first_run_file(folder, notes)
            return None
        path = first_run_password_path(folder)
        if read_first_run_password(folder) is not None:
            try:
                os.chmod(path, 0o600)
            except OSError as error:
                raise StoreError(f"Could not protect {path.name}: {error.strerror or error}.") from error
            return path
        password = random_source.token_urlsafe(24)
        write_bytes_atomic(path, (password + "\n").encode("ascii"), private=True)
        return path


def _remove_first_run_file(folder, notes):
    path = first_run_password_path(folder)
    try:
        path.unlink(missing_ok=True)
    except OSError as error:
        tell_owner(notes, _folder(folder), f"{path.name} could not be removed "
                   f"({error.strerror or error}); it no longer signs anyone in.")


# --- session-revocations.json --------------------------------------------------------------------

# Sessions signed out one by one that are kept; beyond this many, the oldest are folded into
# their user's revocation time, which ends more of that user's sessions, never fewer.
MAX_SIGNED_OUT_SESSIONS = 1000


def revocations_path(folder=None):
    return _folder(folder) / REVOCATIONS_FILE_NAME


def _valid_time(value):
    return type(value) in (int, float) and math.isfinite(value) and value >= 0


def _signed_out_entry(value):
    return (isinstance(value, dict) and isinstance(value.get("user"), str)
            and _valid_time(value.get("issued")) and _valid_time(value.get("expires")))


def _revocation_lists(document):
    """(users, sessions) held by the revocations file, or None when it holds something else.
    Older versions kept only the users' times, as the whole object."""
    if all(_valid_time(value) for value in document.values()):
        return dict(document), {}
    users, sessions = document.get("users"), document.get("sessions")
    if (set(document) == {"users", "sessions"} and isinstance(users, dict) and isinstance(sessions, dict)
            and all(_valid_time(value) for value in users.values())
            and all(_signed_out_entry(value) for value in sessions.values())):
        return users, sessions
    return None


def _load_revocations(folder, notes):
    """(users, sessions). A damaged file can no longer say whose sessions were ended, so it is
    moved aside and every session is ended by a new session-signing key."""
    def sign_everyone_out():
        backend_secrets.update(folder, notes, sessionKey=random_source.token_hex(32))
        tell_owner(notes, _folder(folder), "Every web session was signed out.")
    document = read_json_object(revocations_path(folder), notes,
                                valid=lambda value: _revocation_lists(value) is not None,
                                when_damaged=sign_everyone_out)
    return _revocation_lists(document)


def _save_revocations(folder, users, sessions):
    write_json_atomic(revocations_path(folder), {"users": users, "sessions": sessions}, private=True)


def revoke_sessions(folder=None, username="", notes=None):
    """Ends every session issued to `username` up to now; returns the time recorded."""
    with locked(revocations_path(folder)):
        users, sessions = _load_revocations(folder, notes)
        now = time.time()
        users[username.strip().lower()] = now
        _save_revocations(folder, users, sessions)
        return now


def end_session(folder=None, username="", session_id="", issued=0.0, expires=0.0, notes=None):
    """Signs out one session, issued to `username` at `issued` and valid until `expires`, for
    good: a restart of the server does not bring it back."""
    with locked(revocations_path(folder)):
        users, sessions = _load_revocations(folder, notes)
        name = username.strip().lower()
        now = time.time()
        sessions = {key: entry for key, entry in sessions.items()
                    if entry["expires"] > now and entry["issued"] >= users.get(entry["user"], 0.0)}
        sessions[session_id] = {"user": name, "issued": issued, "expires": expires}
        while len(sessions) > MAX_SIGNED_OUT_SESSIONS:
            entry = sessions.pop(min(sessions, key=lambda key: sessions[key]["issued"]))
            users[entry["user"]] = max(users.get(entry["user"], 0.0),
                                       math.nextafter(entry["issued"], math.inf))
        _save_revocations(folder, users, sessions)


def sessions_valid_after(folder=None, username="", notes=None):
    """UNIX time (float seconds) before which sessions of `username` are invalid; 0.0 if never.

    A session issued at time t is valid only when t >= this value.
    """
    if not isinstance(username, str):
        return 0.0
    users, _ = _load_revocations(folder, notes)
    return float(users.get(username.strip().lower(), 0.0))


def session_ended(folder=None, username="", session_id="", issued=0.0, notes=None):
    """Whether the session was signed out, or issued before its user's sessions were ended."""
    users, sessions = _load_revocations(folder, notes)
    return session_id in sessions or issued < users.get(username.strip().lower(), 0.0)


# --- maintenance.json ----------------------------------------------------------------------------

def maintenance_path(folder=None):
    return _folder(folder) / MAINTENANCE_FILE_NAME


def maintenance_state(folder=None, notes=None):
    """{"enabled": bool, "since": UNIX time of the last change or None}; off when never set."""
    values = read_json_object(maintenance_path(folder), notes)
    since = values.get("since")
    return {"enabled": values.get("enabled") is True, "since": since if _valid_time(since) else None}


def maintenance_enabled(folder=None, notes=None):
    """Whether viewers see the maintenance notice instead of the library (admin is not affected)."""
    return maintenance_state(folder, notes)["enabled"]


def set_maintenance(folder=None, enabled=False, notes=None):
    """Turns maintenance mode on or off; "since" moves only when the mode changes."""
    with locked(maintenance_path(folder)):
        state = maintenance_state(folder, notes)
        if state["enabled"] != enabled or state["since"] is None:
            state = {"enabled": bool(enabled), "since": time.time()}
        write_json_atomic(maintenance_path(folder), state)
        return state
