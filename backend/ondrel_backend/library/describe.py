"""Describing a movie file the scanner has not seen before: one FFmpeg run reads its stream
description and, when the movie has no poster yet, writes the poster frame too.

FFmpeg prints the description of every input it opens, so the run that makes the poster needs no
run before it. A movie that already has a poster (the owner's own, or one made earlier) gets a
description-only run, and so does one whose poster cannot be started; a poster that fails leaves
the description as good as without it. A file that fails the poster's check (a link out of the
movie folders swapped in for the file the scan found, see posters.py) is not read at all, and one
that fails it after the run keeps neither poster nor description.
"""

from dataclasses import dataclass

from .posters import POSTER_TIMEOUT_SECONDS, PosterFrames, poster_file
from .probe import Probe, parse_description, probe_file
from .served_files import NotServable


@dataclass
class Description:
    probe: Probe
    # Why no poster was made, when making one failed; the description stands anyway.
    poster_problem: OSError = None


def describe_movie(ffmpeg, folder, movie_id, source):
    """The Description of the movie file `source`, which gets the poster `movie_id` unless it has
    one. Raises what FFmpeg.run raises for the run itself (Interrupted, OSError, TimeoutExpired)."""
    if poster_file(folder, movie_id).exists():
        return Description(probe_file(ffmpeg, source))
    try:
        poster = PosterFrames(folder, movie_id, source)
    except NotServable as error:
        return Description(Probe(), error)
    except OSError as error:
        return Description(probe_file(ffmpeg, source), error)
    with poster:
        _, stderr = ffmpeg.run(["-hide_banner", "-nostdin", "-nostats", *poster.arguments()],
                               timeout=POSTER_TIMEOUT_SECONDS)
        description = Description(parse_description(stderr))
        if description.probe.has_video:
            try:
                poster.publish()
            except NotServable as error:
                # The name led elsewhere by the end of the run: what FFmpeg read may not be the movie.
                description = Description(Probe(), error)
            except OSError as error:
                description.poster_problem = error
        return description
