"""The External folder ("externalFolder" of fassino-config.json): videos shown to viewers
under External, kept out of the movie library.

Its catalog is "external-catalog.json" in the Backend folder:
    {"version": 1, "folder": <the folder scanned>, "updated": <seconds since 1970>,
     "items": [{"id", "title", "year", "filename", "relativePath", "sourcePath", "size",
                "mtimeNs"}]}
The folder is listed again (names and sizes only, no FFmpeg) when the External page is opened
and the catalog is older than RESCAN_SECONDS, so a refresh on a client shows new videos.
Subfolders are included; hidden names and links that leave the folder are skipped.
"""

import json
import os
import stat
import threading
import time
from pathlib import Path

from ..config import read_config
from ..library.index import movie_id
from ..library.names import title_and_year
from ..library.served_files import is_inside
from ..store import StoreError, write_json_atomic

CATALOG_FILE_NAME = "external-catalog.json"
EXTENSIONS = {".mp4", ".m4v", ".mov"}
RESCAN_SECONDS = 5.0
MAX_ITEMS = 5000


def configured_folder(folder):
    value = read_config(folder).get("externalFolder")
    if isinstance(value, str) and value.strip() and "\0" not in value:
        return os.path.abspath(value.strip())
    return None


def list_videos(root):
    """The catalog items for the videos below `root`, sorted by title."""
    items = []
    real_root = os.path.realpath(root)
    visited = set()
    pending = [root]
    while pending and len(items) < MAX_ITEMS:
        directory = pending.pop()
        try:
            info = os.stat(directory)
            if (info.st_dev, info.st_ino) in visited:
                continue
            visited.add((info.st_dev, info.st_ino))
            with os.scandir(directory) as listing:
                entries = sorted(listing, key=lambda entry: entry.name)
        except OSError:
            continue
        for entry in entries:
            if entry.name.startswith("."):
                continue
            try:
                if entry.is_symlink() and not is_inside(os.path.realpath(entry.path), real_root):
                    continue
                info = os.stat(entry.path)
                entry.path.encode("utf-8")
            except (OSError, UnicodeEncodeError):
                continue
            if stat.S_ISDIR(info.st_mode):
                pending.append(entry.path)
            elif stat.S_ISREG(info.st_mode) and os.path.splitext(entry.name)[1].lower() in EXTENSIONS:
                title, year = title_and_year(entry.name)
                items.append({"id": movie_id(entry.path), "title": title, "year": year,
                              "filename": entry.name,
                              "relativePath": os.path.relpath(entry.path, root),
                              "sourcePath": entry.path, "size": info.st_size,
                              "mtimeNs": info.st_mtime_ns})
    items.sort(key=lambda item: (item["title"].casefold(), item["relativePath"]))
    return items


class ExternalCatalog:
    def __init__(self, folder, log=None, clock=time.time):
        self.folder = Path(folder)
        self.path = self.folder / CATALOG_FILE_NAME
        self.log = log or (lambda message: None)
        self.clock = clock
        self._lock = threading.Lock()
        self._catalog = None

    def _read(self):
        try:
            value = json.loads(self.path.read_bytes().decode("utf-8"))
        except (OSError, UnicodeDecodeError, json.JSONDecodeError):
            return None
        if not isinstance(value, dict) or not isinstance(value.get("items"), list):
            return None
        value["items"] = [item for item in value["items"] if isinstance(item, dict)
                          and isinstance(item.get("id"), str) and isinstance(item.get("sourcePath"), str)]
        return value

    def items(self, refresh=False):
        """The catalog's items for the folder configured now; listed again when `refresh` is
        set and the catalog is a few seconds old, or when the folder setting changed."""
        root = configured_folder(self.folder)
        with self._lock:
            if self._catalog is None:
                self._catalog = self._read() or {}
            catalog = self._catalog
            stale = catalog.get("folder") != root or (
                refresh and self.clock() - (catalog.get("updated") or 0) >= RESCAN_SECONDS)
            if stale:
                items = list_videos(root) if root and os.path.isdir(root) else []
                catalog = {"version": 1, "folder": root, "updated": self.clock(), "items": items}
                try:
                    write_json_atomic(self.path, catalog)
                except StoreError as error:
                    self.log(f"could not write the External catalog: {error}")
                self._catalog = catalog
            return list(catalog.get("items", [])) if root else []

    def find(self, item_id):
        """The item with that id when its file is still a video inside the External folder.

        Serving opens it again with served_files.open_inside(), which checks the file it opened."""
        root = configured_folder(self.folder)
        if root is None:
            return None
        for item in self.items():
            if item["id"] == item_id:
                path = item["sourcePath"]
                if is_inside(os.path.realpath(path), os.path.realpath(root)) and os.path.isfile(path):
                    return item
                return None
        return None
