"""metadata-overrides.json: the owner's corrections, written by the desktop app.

{"<movie id>": {"title": "...", "year": "...", "director": "...", "genre": "...", "cast": "...",
"description": "..."}}. A key present as a string replaces the scanned value, also when empty.
The file is the app's: a damaged one is ignored here, never moved or rewritten.
"""

import json
from pathlib import Path

OVERRIDES_FILE_NAME = "metadata-overrides.json"
OVERRIDE_FIELDS = ("title", "year", "director", "genre", "cast", "description")


def read_overrides(folder):
    """{movie id: {field: text}}; a missing, unreadable or malformed file gives {}."""
    try:
        value = json.loads(Path(folder, OVERRIDES_FILE_NAME).read_bytes().decode("utf-8"))
    except (OSError, UnicodeDecodeError, json.JSONDecodeError):
        return {}
    if not isinstance(value, dict):
        return {}
    return {movie_id: {key: text for key, text in entry.items() if isinstance(text, str)}
            for movie_id, entry in value.items() if isinstance(entry, dict)}


def apply_overrides(movie, entry):
    """Returns `movie` (a dict with the OVERRIDE_FIELDS) with the override `entry` applied."""
    if not entry:
        return movie
    changed = dict(movie)
    for key in OVERRIDE_FIELDS:
        if isinstance(entry.get(key), str):
            changed[key] = entry[key]
    return changed
