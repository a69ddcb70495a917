"""web-user-state.json: each web user's watch progress and browser preferences (owner-only).

One object keyed by user name; each value is an object whose "progress" holds the watch
progress and "preferences" the browser preferences. Keys are matched without regard to case,
as user names are.
"""

import time
from pathlib import Path

from .store import backend_folder, locked, read_json_object, write_json_atomic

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
    with locked(user_state_path(folder)):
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
    with locked(user_state_path(folder)):
        state = load(folder, notes)
        keys = _keys_of(state, username)
        for key in keys:
            del state[key]
        if keys:
            write_json_atomic(user_state_path(folder), state, private=True)


# --- Watch progress (the web library) ------------------------------------------------------------

def _entry_key(state, username):
    """The existing key of the user (any case) or the user name itself for a new entry."""
    keys = _keys_of(state, username)
    return keys[0] if keys else username.strip()


def progress_of(folder=None, username="", notes=None):
    """{movie id: {"position": seconds, "duration": seconds or None, "updated": time}}."""
    state = load(folder, notes)
    for key in _keys_of(state, username):
        entry = state[key]
        progress = entry.get(PROGRESS_KEY) if isinstance(entry, dict) else None
        if isinstance(progress, dict):
            return {movie_id: value for movie_id, value in progress.items()
                    if isinstance(value, dict) and type(value.get("position")) in (int, float)}
    return {}


def save_progress(folder=None, username="", movie_id="", position=0.0, duration=None, notes=None):
    """Records where the user is in a movie; a movie watched to its end is forgotten, so it
    starts from the beginning next time."""
    with locked(user_state_path(folder)):
        state = load(folder, notes)
        key = _entry_key(state, username)
        entry = state.get(key)
        if not isinstance(entry, dict):
            entry = state[key] = {}
        progress = entry.get(PROGRESS_KEY)
        if not isinstance(progress, dict):
            progress = entry[PROGRESS_KEY] = {}
        if duration and position >= duration - max(10.0, duration * 0.03):
            progress.pop(movie_id, None)
        else:
            progress[movie_id] = {"position": round(position, 1),
                                  "duration": round(duration, 1) if duration else None,
                                  "updated": time.time()}
        write_json_atomic(user_state_path(folder), state, private=True)
