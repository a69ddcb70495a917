"""cache/library.json: the library index the scanner writes and the desktop app reads.

    {"version": 1, "updated": <seconds since 1970>, "items": {"<id>": {
        "signature": {"size": <bytes>, "mtimeNs": <modification time, ns>},
        "video": {"title", "year" (text, "" when unknown), "filename", "sourceFolder",
                  "sourcePath", "duration" (seconds, only when known),
                  "audioTracks": [{"index", "label", "codecLabel", "codec", "channels",
                                   "language"?, "title"?}]}}}}

The index holds what was scanned; the owner's overrides are applied by whoever shows a movie.
"""

import hashlib
import json
import math
import os
import re
import threading
from pathlib import Path

from ..store import cache_folder, read_json_object, write_json_atomic
from .overrides import apply_overrides, read_overrides
from .posters import poster_file

INDEX_FILE_NAME = "library.json"
INDEX_VERSION = 1
ID_LENGTH = 32
ID_PATTERN = re.compile(r"[0-9a-f]{%d}" % ID_LENGTH)


def movie_id(path):
    """A stable id for the movie file at `path`, safe as a file name and in a URL."""
    return hashlib.sha256(os.fsencode(path)).hexdigest()[:ID_LENGTH]


def is_movie_id(value):
    return isinstance(value, str) and ID_PATTERN.fullmatch(value) is not None


def index_file(folder):
    return cache_folder(folder) / INDEX_FILE_NAME


def read_index(folder, notes=None):
    """The index object for the scanner; a damaged file is moved aside and reads as {}."""
    return read_json_object(index_file(folder), notes)


def valid_items(index):
    """The usable items of an index object: {id: item} with a "video" object."""
    items = index.get("items")
    if not isinstance(items, dict):
        return {}
    return {key: item for key, item in items.items()
            if isinstance(item, dict) and isinstance(item.get("video"), dict)}


def write_index(folder, items, updated):
    write_json_atomic(index_file(folder), {"version": INDEX_VERSION, "updated": updated, "items": items})


def signature_size(item):
    signature = item.get("signature")
    size = signature.get("size") if isinstance(signature, dict) else None
    return size if isinstance(size, int) and not isinstance(size, bool) and size >= 0 else None


def movie_from_item(movie_id_, item):
    """One index item as a plain movie record (as the app reads it, before overrides)."""
    video = item["video"]

    def text(key):
        value = video.get(key)
        return value if isinstance(value, str) else ""

    year = video.get("year")
    if isinstance(year, bool):
        year = ""
    elif isinstance(year, (int, float)):
        year = str(int(year)) if math.isfinite(year) and year == int(year) else ""
    elif not isinstance(year, str):
        year = ""
    duration = video.get("duration")
    if isinstance(duration, bool) or not isinstance(duration, (int, float)):
        duration = None
    tracks = video.get("audioTracks")
    if not isinstance(tracks, list) or not all(isinstance(track, dict) for track in tracks):
        tracks = []
    return {
        "id": movie_id_,
        "title": text("title") or text("filename") or "Untitled",
        "year": year,
        "genre": text("genre"),
        "director": text("director"),
        "cast": text("cast"),
        "description": text("description"),
        "filename": text("filename"),
        "folder": text("sourceFolder"),
        "sourcePath": text("sourcePath"),
        "duration": duration,
        "fileSize": signature_size(item),
        "audioTracks": [track for track in tracks
                        if isinstance(track.get("label"), str) or isinstance(track.get("codecLabel"), str)],
    }


class _IndexCache:
    """Keeps the last parsed index while the file's modification time and size stay the same."""

    def __init__(self):
        self._lock = threading.Lock()
        self._key = None
        self._items = {}

    def items(self, folder):
        path = index_file(folder)
        try:
            stat = path.stat()
        except OSError:
            return {}
        key = (str(path), stat.st_mtime_ns, stat.st_size)
        with self._lock:
            if key == self._key:
                return self._items
        try:
            index = json.loads(path.read_bytes().decode("utf-8"))
        except (OSError, UnicodeDecodeError, json.JSONDecodeError):
            return {}
        items = valid_items(index) if isinstance(index, dict) else {}
        with self._lock:
            self._key, self._items = key, items
        return items


_cache = _IndexCache()


def movies_with_overrides(folder):
    """Every indexed movie with the owner's overrides applied, sorted by title.

    Each movie is a dict: id, title, year, genre, director, cast, description, filename,
    folder, sourcePath, duration (seconds or None), fileSize (bytes or None), audioTracks (the
    index's track objects). Never raises for a missing or damaged index: that is an empty list.
    """
    overrides = read_overrides(folder)
    movies = [apply_overrides(movie_from_item(key, item), overrides.get(key))
              for key, item in _cache.items(folder).items()]
    movies.sort(key=lambda movie: movie["title"].casefold())
    return movies


def find_movie(folder, movie_id_):
    """The movie with that id, overrides applied, or None (also for a malformed id)."""
    if not is_movie_id(movie_id_):
        return None
    item = _cache.items(folder).get(movie_id_)
    if item is None:
        return None
    return apply_overrides(movie_from_item(movie_id_, item), read_overrides(folder).get(movie_id_))


def movie_path(folder, movie_id_):
    """The file of the movie with that id as the index has it, or None.

    The path always comes from the index, never from the id, so a request cannot name a file.
    """
    movie = find_movie(folder, movie_id_)
    if movie is None or not movie["sourcePath"]:
        return None
    return Path(movie["sourcePath"])


def poster_path(folder, movie_id_):
    """The poster file of that movie id when there is one, else None."""
    if not is_movie_id(movie_id_):
        return None
    path = poster_file(folder, movie_id_)
    return path if path.is_file() else None

