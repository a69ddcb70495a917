"""cache/library.json: the library index the scanner writes and the desktop app reads.

    {"version": 1, "updated": <seconds since 1970>, "items": {"<id>": {
        "signature": {"size": <bytes>, "mtimeNs": <modification time, ns>},
        "video": {"title", "year" (text, "" when unknown), "filename", "sourceFolder",
                  "sourcePath", "duration" (seconds, only when known),
                  "audioTracks": [{"index", "label", "codecLabel", "codec", "channels",
                                   "language"?, "title"?}]}}}}

The index holds what was scanned; the owner's overrides are applied by whoever shows a movie.
With 100,000 movies the file is about 70 MB: it is read a movie at a time (index_reader.py) and
written a movie at a time, never held as one string or one parsed tree.
"""

import hashlib
import json
import math
import os
import re
import sys
from typing import NamedTuple

from .. import store
from ..store import StoreError, cache_folder, read_json_object
from .index_reader import IndexFault, read_items
from .posters import poster_file

INDEX_FILE_NAME = "library.json"
INDEX_VERSION = 1
WRITE_BUFFER_BYTES = 1 << 20
ID_LENGTH = 32
ID_PATTERN = re.compile(r"[0-9a-f]{%d}" % ID_LENGTH)


def movie_id(path):
    """A stable id for the movie file at `path`, safe as a file name and in a URL."""
    return hashlib.sha256(os.fsencode(path)).hexdigest()[:ID_LENGTH]


def is_movie_id(value):
    return isinstance(value, str) and ID_PATTERN.fullmatch(value) is not None


def index_file(folder):
    return cache_folder(folder) / INDEX_FILE_NAME


class StoredItem(NamedTuple):
    """An item of the index as the scanner keeps it from the last scan: its JSON text, ready to
    be written again unchanged, and the few values a scan compares. About a third of the memory
    of the parsed item."""
    signature: tuple  # (size, mtimeNs), or None when the item's signature is not of that form
    source_path: object
    source_folder: object
    text: bytes       # UTF-8 JSON, as the index file has it

    @classmethod
    def of(cls, item, text=None):
        signature = item.get("signature")
        if isinstance(signature, dict) and signature.keys() == {"size", "mtimeNs"}:
            signature = (signature["size"], signature["mtimeNs"])
        else:
            signature = None
        video = item["video"]
        folder = video.get("sourceFolder")
        text = text if text is not None else _dumps(item, 4)
        return cls(signature, video.get("sourcePath"),
                   sys.intern(folder) if isinstance(folder, str) else folder, text.encode("utf-8"))

    def item(self):
        """The item as a fresh object."""
        return json.loads(self.text)


def read_index(folder, notes=None):
    """(the top-level members besides "items", {id: StoredItem} of the usable items) of the
    index, for the scanner.

    No file reads as ({}, {}). A damaged file is moved aside and reported by the store, and
    reads as ({}, {}); a file that cannot be read raises StoreError.
    """
    path = index_file(folder)
    members = {}
    try:
        with open(path, "rb") as stream:
            items = read_items(stream, lambda _, item, text: StoredItem.of(item, text), members)
        return members, items
    except FileNotFoundError:
        return {}, {}
    except IndexFault:
        # The store looks again, moves the file aside and tells the owner.
        document = read_json_object(path, notes)
        return ({key: value for key, value in document.items() if key != "items"},
                {key: StoredItem.of(item) for key, item in valid_items(document).items()})
    except OSError as error:
        raise StoreError(f"Could not read {path.name}: {error.strerror or error}.") from error


def valid_items(index):
    """The usable items of an index object: {id: item} with a "video" object."""
    items = index.get("items")
    if not isinstance(items, dict):
        return {}
    return {key: item for key, item in items.items()
            if isinstance(item, dict) and isinstance(item.get("video"), dict)}


def _dumps(value, indent):
    text = json.dumps(value, indent=2, sort_keys=True, ensure_ascii=False)
    return text.replace("\n", "\n" + " " * indent)  # JSON text holds no other line breaks


def index_parts(members, items):
    """The index file's bytes in pieces, a movie at a time: the object of `members` and
    "items", as json.dumps(..., indent=2, sort_keys=True) writes it. An item is an object or
    a StoredItem."""
    yield b"{"
    for number, key in enumerate(sorted({**members, "items": None})):
        yield f"{',' if number else ''}\n  {json.dumps(key, ensure_ascii=False)}: ".encode("utf-8")
        if key != "items":
            yield _dumps(members[key], 2).encode("utf-8")
        elif not items:
            yield b"{}"
        else:
            yield b"{"
            for position, movie_id in enumerate(sorted(items)):
                yield f"{',' if position else ''}\n    {json.dumps(movie_id, ensure_ascii=False)}: ".encode("utf-8")
                item = items[movie_id]
                yield item.text if isinstance(item, StoredItem) else _dumps(item, 4).encode("utf-8")
            yield b"\n  }"
    yield b"\n}\n"


def write_index(folder, items, updated):
    write_index_members(folder, {"version": INDEX_VERSION, "updated": updated}, items)


def write_index_members(folder, members, items):
    """Replaces the index in one step, streamed into a temporary file beside it."""
    store.write_parts_atomic(index_file(folder), index_parts(members, items), buffering=WRITE_BUFFER_BYTES)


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


def poster_path(folder, movie_id_):
    """The poster file of that movie id when there is one, else None."""
    if not is_movie_id(movie_id_):
        return None
    path = poster_file(folder, movie_id_)
    return path if path.is_file() else None

