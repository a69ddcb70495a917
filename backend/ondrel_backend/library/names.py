"""Titles and years from movie file names."""

import os
import re

VIDEO_EXTENSIONS = frozenset({"mp4", "m4v", "mov", "mkv", "avi", "webm", "ts", "m2ts", "mpg",
                              "mpeg", "wmv"})

# "Heat (1995) - Director's Cut", "Heat [1995]"
BRACKETED_YEAR = re.compile(r"^(?P<title>.*?)[\s._-]*[(\[](?P<year>(?:18|19|20)\d{2})[)\]]")
# "Heat.1995.1080p.BluRay", "Heat 1995"; the last year wins ("Blade.Runner.2049.2017")
BARE_YEAR = re.compile(r"^(?P<title>.+)[\s._-]+(?P<year>(?:19|20)\d{2})(?=$|[\s._\-\[(])")


def is_video_name(name):
    # As os.path.splitext sees the extension (none in ".mkv"), at a fraction of its cost: this
    # runs for every file of the library on every scan.
    stem, dot, extension = name.rpartition(".")
    return bool(dot) and extension.lower() in VIDEO_EXTENSIONS and stem.lstrip(".") != ""


def title_and_year(filename):
    """("Heat", "1995") from "Heat (1995).mkv" or "Heat.1995.1080p.mkv"; ("Heat", "") from
    "Heat.mkv". Falls back to the cleaned-up name when nothing else is left of it."""
    stem = os.path.splitext(filename)[0]
    for pattern in (BRACKETED_YEAR, BARE_YEAR):
        match = pattern.match(stem)
        if match:
            title = _clean(match.group("title"))
            if title:
                return title, match.group("year")
    return _clean(stem) or stem, ""


def _clean(text):
    # Dots stand for spaces only in names without any space ("The.Matrix", not "Dr. No").
    if " " not in text:
        text = text.replace(".", " ")
    text = text.replace("_", " ")
    return " ".join(text.split()).strip(" -")
