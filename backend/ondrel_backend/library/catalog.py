"""The library as the web pages read it, kept in memory.

A Catalog holds every movie of cache/library.json with the owner's overrides applied, sorted by
title, with a folded search text per movie. It is built again only when library.json or
metadata-overrides.json changes (their modification time and size); until then a page costs
what it shows, not the size of the library. Only one build runs at a time, so a burst of
requests after a change parses the index once.
"""

import collections
import os
import sys
import threading
from pathlib import Path
from typing import NamedTuple

from .index import index_file, is_movie_id, movie_from_item
from .index_reader import IndexFault, read_items
from .overrides import OVERRIDES_FILE_NAME, apply_overrides, read_overrides
from .search import SearchIndex, fold

# Searches remembered per catalog, so that paging through results does not search again.
REMEMBERED_SEARCHES = 32
# Catalogs kept at once; the server has one backend folder, tests have several.
KEPT_CATALOGS = 4
SEARCHED_FIELDS = ("title", "year", "director", "cast", "genre")
# The file key while a build runs: it matches no file, so requests wait for the build.
_BUILDING = object()


class Movie(NamedTuple):
    """One movie, as compact as the library's size asks for."""
    id: str
    title: str
    year: str
    genre: str
    director: str
    cast: str
    description: str
    filename: str
    folder: str
    sourcePath: str
    duration: object
    fileSize: object
    audioTracks: tuple

    def as_dict(self):
        """The movie as the pages and the player read it (a fresh dict; tracks are copies)."""
        movie = self._asdict()
        movie["audioTracks"] = [dict(track) for track in self.audioTracks]
        return movie


def _file_key(path):
    try:
        info = path.stat()
    except OSError:
        return None
    return info.st_mtime_ns, info.st_size


class _Sharing:
    """Gives equal small values read from many items one shared object instead of one each:
    most movies have the same few audio track lists, years and folders."""

    def __init__(self):
        self._track_lists = {}

    @staticmethod
    def text(value):
        return sys.intern(value) if isinstance(value, str) and len(value) <= 64 else value

    def tracks(self, tracks):
        """The first track tuple seen with the same content as the tuple `tracks`."""
        try:
            key = tuple(tuple(track.items()) for track in tracks)
            return self._track_lists.setdefault(key, tracks)
        except (TypeError, AttributeError):  # a track that is no object, or holds a list
            return tracks


class Snapshot:
    """The catalog at one moment: never changed once built, so pages read it without a lock."""

    def __init__(self, movies):
        folded = {movie.id: fold(movie.title) for movie in movies}
        movies.sort(key=lambda movie: (folded[movie.id], movie.title.casefold(), movie.id))
        self.movies = movies
        self._positions = {movie.id: position for position, movie in enumerate(movies)}
        self._search = SearchIndex([
            " ".join([folded[movie.id], *(fold(getattr(movie, name)) for name in SEARCHED_FIELDS[1:]
                                          if getattr(movie, name))]).strip()
            for movie in movies])
        self._lock = threading.Lock()
        self._searches = collections.OrderedDict()

    def find(self, movie_id):
        position = self._positions.get(movie_id)
        return None if position is None else self.movies[position]

    def matching(self, query):
        """The movies whose title, year, director, cast or genre hold every word of `query`,
        accents and case aside, in title order (a sequence of Movie)."""
        key = fold(query)
        if not key:
            return self.movies
        with self._lock:
            if key in self._searches:
                self._searches.move_to_end(key)
                return self._searches[key]
        found = [self.movies[position] for position in self._search.matching(key)]
        with self._lock:
            self._searches[key] = found
            while len(self._searches) > REMEMBERED_SEARCHES:
                self._searches.popitem(last=False)
        return found


class Catalog:
    """The library of one backend folder."""

    def __init__(self, folder):
        self.folder = Path(folder)
        self.index_path = index_file(folder)
        self.overrides_path = self.folder / OVERRIDES_FILE_NAME
        self._build_lock = threading.Lock()
        # (index file key, overrides file key, Snapshot), replaced as one value.
        self._state = ((), (), Snapshot([]))
        self._scanned_key = ()
        self._scanned = {}

    def current(self):
        """The Snapshot for the files as they are now."""
        index_key, overrides_key, snapshot = self._state
        if (_file_key(self.index_path), _file_key(self.overrides_path)) == (index_key, overrides_key):
            return snapshot
        with self._build_lock:
            overrides_key = _file_key(self.overrides_path)
            index_key = self._load_index()
            if (index_key, overrides_key) != self._state[:2]:
                overrides = read_overrides(self.folder)
                movies = [Movie(**apply_overrides(movie._asdict(), overrides[movie_id]))
                          if movie_id in overrides else movie
                          for movie_id, movie in self._scanned.items()]
                self._state = (index_key, overrides_key, Snapshot(movies))
            return self._state[2]

    def _load_index(self):
        """Reads library.json again when it changed; returns the key of what was read."""
        try:
            stream = open(self.index_path, "rb")
        except OSError:
            self._scanned_key, self._scanned = None, {}
            return None
        with stream:
            info = os.fstat(stream.fileno())
            key = (info.st_mtime_ns, info.st_size)
            if key == self._scanned_key:
                return key
            # Let go of the old library first: the two need not fit in memory side by side.
            # Requests that come meanwhile find no matching key and wait for this build.
            self._state = (_BUILDING, _BUILDING, Snapshot([]))
            self._scanned_key, self._scanned = None, {}
            sharing = _Sharing()

            def keep(movie_id, item, _text):
                movie = movie_from_item(movie_id, item)
                for name in ("year", "genre", "folder"):
                    movie[name] = sharing.text(movie[name])
                movie["audioTracks"] = sharing.tracks(tuple(movie["audioTracks"]))
                return Movie(**movie)

            try:
                scanned = read_items(stream, keep)
            except (OSError, IndexFault):
                scanned = {}
        self._scanned_key, self._scanned = key, scanned
        return key


_catalogs = collections.OrderedDict()
_catalogs_lock = threading.Lock()


def catalog(folder):
    """The Catalog of the backend folder `folder` (one per folder)."""
    key = str(Path(folder).resolve())
    with _catalogs_lock:
        found = _catalogs.get(key)
        if found is None:
            found = _catalogs[key] = Catalog(folder)
            while len(_catalogs) > KEPT_CATALOGS:
                _catalogs.popitem(last=False)
        else:
            _catalogs.move_to_end(key)
        return found


def snapshot(folder):
    """The library of `folder` as it is now (a Snapshot)."""
    return catalog(folder).current()


def movies_with_overrides(folder):
    """Every indexed movie with the owner's overrides applied, sorted by title.

    Each movie is a dict: id, title, year, genre, director, cast, description, filename,
    folder, sourcePath, duration (seconds or None), fileSize (bytes or None), audioTracks (the
    index's track objects). Never raises for a missing or damaged index: that is an empty list.
    """
    return [movie.as_dict() for movie in snapshot(folder).movies]


def find_movie(folder, movie_id):
    """The movie with that id as a dict, overrides applied, or None (also for a malformed id)."""
    if not is_movie_id(movie_id):
        return None
    movie = snapshot(folder).find(movie_id)
    return None if movie is None else movie.as_dict()


def movie_path(folder, movie_id):
    """The file of the movie with that id as the index has it, or None.

    The path always comes from the index, never from the id, so a request cannot name a file.
    """
    movie = find_movie(folder, movie_id)
    if movie is None or not movie["sourcePath"]:
        return None
    return Path(movie["sourcePath"])
