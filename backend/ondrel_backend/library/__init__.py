"""The movie library: the scanner that builds cache/library.json, and what the web pages need
to read it.

    movies_with_overrides(folder)  every movie, the owner's overrides applied, sorted by title
    find_movie(folder, movie_id)   one movie (overrides applied), or None
    movie_path(folder, movie_id)   the movie's file, from the index, or None
    poster_path(folder, movie_id)  its poster file, or None
    snapshot(folder)               the library kept in memory: sorted movies, lookup and search
    Scanner(folder)                start() / request_scan() / cancel() / stop() in the server
"""

from .catalog import find_movie, movie_path, movies_with_overrides, snapshot
from .index import is_movie_id, poster_path
from .names import VIDEO_EXTENSIONS
from .scanner import Scanner

__all__ = ["Scanner", "VIDEO_EXTENSIONS", "find_movie", "is_movie_id", "movie_path",
           "movies_with_overrides", "poster_path", "snapshot"]
