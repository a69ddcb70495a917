"""Posters: one JPEG per movie in cache/artwork/<id>.jpg.

The desktop app writes the owner's chosen posters into the same folder, so an existing file is
never replaced: the scanner only fills in missing posters, with a frame of the film.
"""

import errno
import os
import secrets

from ..store import cache_folder
from .ffmpeg import input_argument
from .served_files import NotServable, movie_folders, open_inside

POSTER_WIDTH = 480
POSTER_TIMEOUT_SECONDS = 120
# A frame a little into the film, past opening logos, but not so far that seeking is slow.
POSTER_POSITION = 0.1
POSTER_LATEST_SECONDS = 600.0


def artwork_folder(folder):
    return cache_folder(folder) / "artwork"


def poster_file(folder, movie_id):
    return artwork_folder(folder) / f"{movie_id}.jpg"


def frame_time(duration):
    if not duration or duration <= 0:
        return 0.0
    return min(duration * POSTER_POSITION, POSTER_LATEST_SECONDS)


def extract_poster(ffmpeg, folder, movie_id, source, duration):
    """Writes a poster for `movie_id` from `source` unless one exists; True when one was written."""
    destination = poster_file(folder, movie_id)
    if destination.exists():
        return False
    destination.parent.mkdir(parents=True, exist_ok=True)
    temporary = destination.with_name(f".{movie_id}.{secrets.token_hex(4)}.tmp.jpg")
    try:
        # The frame must come from the movie that was found, never from a file that a link
        # swapped in for it points at: the file is checked before FFmpeg reads it, and the poster
        # is only kept when the name still leads to that same file afterwards.
        with open_inside(source, movie_folders(folder)) as checked:
            for position in dict.fromkeys((frame_time(duration), 0.0)):
                _grab_frame(ffmpeg, source, temporary, position)
                if temporary.exists() and temporary.stat().st_size > 0:
                    _check_unchanged(folder, source, checked.info)
                    return _publish(temporary, destination)
        return False
    finally:
        try:
            temporary.unlink()
        except FileNotFoundError:
            pass


def _grab_frame(ffmpeg, source, output, position):
    ffmpeg.run(["-hide_banner", "-nostdin", "-loglevel", "error",
                "-ss", f"{position:.3f}", "-i", input_argument(source),
                "-frames:v", "1", "-vf", f"scale=w='min({POSTER_WIDTH},iw)':h=-2",
                "-pix_fmt", "yuvj420p", "-q:v", "3", "-f", "mjpeg", "-y", input_argument(output)],
               timeout=POSTER_TIMEOUT_SECONDS)


def _check_unchanged(folder, source, info):
    with open_inside(source, movie_folders(folder)) as now:
        if (now.info.st_dev, now.info.st_ino) != (info.st_dev, info.st_ino):
            raise NotServable(errno.EACCES, "the file changed while its poster was made", os.fspath(source))


def _publish(temporary, destination):
    """Moves the new poster in place without replacing one that appeared meanwhile."""
    try:
        os.link(temporary, destination)
        return True
    except FileExistsError:
        return False
    except OSError:
        # Some file systems have no hard links; the small race left is with the owner choosing
        # a poster during this very extraction.
        if destination.exists():
            return False
        os.replace(temporary, destination)
        return True

