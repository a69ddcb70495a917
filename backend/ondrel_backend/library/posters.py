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
# Where the poster's frame is taken: ten minutes in, past the opening logos and titles of a
# film, and a quick seek. A shorter file (a short film, a trailer) gives the frame at the next
# position it reaches, and a clip shorter than all of them its first frame, all from the same
# FFmpeg run, which cannot know the duration before it reads the file.
POSTER_POSITIONS = (600.0, 60.0, 10.0)


def artwork_folder(folder):
    return cache_folder(folder) / "artwork"


def poster_file(folder, movie_id):
    return artwork_folder(folder) / f"{movie_id}.jpg"


class PosterFrames:
    """A poster made in the same FFmpeg run that describes the movie: the run writes a candidate
    frame for each of POSTER_POSITIONS the movie reaches, and its first frame, into temporary
    files, and `publish()` moves the first of them in place. Use it as a context manager: the temporary files go on the way out.

    The frame must come from the movie that was found, never from a file that a link swapped in
    for it points at: the file is checked when this is made, before FFmpeg reads it, and the
    poster is only kept when the name still leads to that same file afterwards.
    """

    def __init__(self, folder, movie_id, source):
        self.folder = folder
        self.source = source
        self.destination = poster_file(folder, movie_id)
        self.destination.parent.mkdir(parents=True, exist_ok=True)
        token = secrets.token_hex(4)
        self.candidates = [self.destination.with_name(f".{movie_id}.{token}.{name}.tmp.jpg")
                           for name in [*(f"{position:g}s" for position in POSTER_POSITIONS), "first"]]
        with open_inside(source, movie_folders(folder)) as checked:
            self.info = checked.info

    def arguments(self):
        """FFmpeg's inputs and outputs: the movie once sought to each of POSTER_POSITIONS and
        once from its start, and from each input's first video stream that is not cover art, one
        frame. Its first input is the one whose description the scanner reads.

        One thread each: the scanner already runs one FFmpeg per core, and for a frame or two,
        starting a decoder's or an encoder's threads costs more than they save."""
        source = input_argument(self.source)
        arguments = ["-filter_threads", "1"]
        for position in POSTER_POSITIONS:
            arguments += ["-threads", "1", "-ss", f"{position:.3f}", "-i", source]
        arguments += ["-threads", "1", "-i", source]
        for number, candidate in enumerate(self.candidates):
            arguments += ["-map", f"{number}:V:0?", "-frames:v", "1", "-threads", "1",
                          "-vf", f"scale=w='min({POSTER_WIDTH},iw)':h=-2",
                          "-pix_fmt", "yuvj420p", "-q:v", "3", "-f", "mjpeg", "-y",
                          input_argument(candidate)]
        return arguments

    def publish(self):
        """Moves the first candidate FFmpeg wrote a frame into in place, unless a poster appeared
        meanwhile; True when one was published. Raises NotServable when the movie's name no longer
        leads to the file that was read."""
        for candidate in self.candidates:
            if candidate.exists() and candidate.stat().st_size > 0:
                _check_unchanged(self.folder, self.source, self.info)
                return _publish(candidate, self.destination)
        return False

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        for candidate in self.candidates:
            try:
                candidate.unlink()
            except FileNotFoundError:
                pass
        return False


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

