"""web-user-state.json: each web user's watch progress and browser preferences (owner-only).

One object keyed by user name; each value is an object whose "progress" holds the watch
progress and "preferences" the browser preferences. Keys are matched without regard to case,
as user names are.
"""

from pathlib import Path

from .accounts import files_locked
from .store import backend_folder, read_json_object, write_json_atomic

USER_STATE_FILE_NAME = "web-user-state.json"
PROGRESS_KEY = "progress"
PREFERENCES_KEY = "preferences"


def user_state_path(folder=None):
    return (Path(folder) if folder is not None else backend_folder()) / USER_STATE_FILE_NAME


def load(folder=None, notes=None):
    return read_json_object(user_state_path(folder), notes)


def _keys_of(state, username):
    name = username.strip().lower()
    return [key for key in state if key.lower() == name]


def clear_progress(folder=None, username="", notes=None):
    """Forgets the user's watch progress, keeping their preferences; True if there was any."""
    with files_locked(folder):
        state = load(folder, notes)
        cleared = False
        for key in _keys_of(state, username):
            entry = state[key]
            if not isinstance(entry, dict):
                del state[key]  # nothing usable in it
                cleared = True
            elif entry.pop(PROGRESS_KEY, None):
                cleared = True
        if cleared:
            write_json_atomic(user_state_path(folder), state, private=True)
        return cleared


def remove_user(folder=None, username="", notes=None):
    """Forgets everything kept for the user."""
    with files_locked(folder):
        state = load(folder, notes)
        keys = _keys_of(state, username)
        for key in keys:
            del state[key]
        if keys:
            write_json_atomic(user_state_path(folder), state, private=True)
