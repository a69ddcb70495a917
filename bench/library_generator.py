"""A generated movie library as the scanner writes it: cache/library.json with `count` movies
(about 700 bytes each, accented titles among them; about 950 with `full_metadata`: genre,
director, cast and a description for each) and metadata-overrides.json correcting 1 % of them,
the same shape as the C++ index benchmark generates. With `files`, the movie files too, sparse,
so that a scan finds every indexed movie unchanged."""

import hashlib
import json
import os
import random
from pathlib import Path

WORDS = [
    "the", "night", "river", "city", "last", "summer", "shadow", "house", "Amélie", "Straße",
    "café", "lost", "garden", "winter", "road", "king", "queen", "dream", "storm", "silent",
    "blue", "heart", "fire", "island", "moon", "star", "war", "love", "secret", "journey",
    "Ñandú", "empire", "ghost", "mirror", "hunter", "tide", "glass", "winds", "station", "harbor",
    "Zürich", "north", "orchard", "letters", "forest", "sea", "crown", "echo", "paper", "train",
    "velvet", "dawn", "copper", "thief", "lantern", "valley", "bridge", "kingdom", "desert", "signal",
]
OVERRIDE_SHARE = 0.01
GENRES = ["Drama", "Comedy", "Thriller", "Documentary", "Science Fiction", "Romance", "Western",
          "Animation", "Horror", "Film noir"]
NAMES = ["Anna", "Björn", "Chiara", "Daniel", "Élodie", "Farid", "Greta", "Hiroshi", "Inés",
         "Jonas", "Kateřina", "Luca", "Marta", "Nils", "Øystein", "Paula", "Rafael", "Søren"]
SURNAMES = ["Almeida", "Berger", "Castillo", "Dubois", "Eriksson", "Fontaine", "García", "Hansen",
            "Ivanova", "Jensen", "Kowalski", "Lindqvist", "Moreau", "Nowak", "Okafor", "Peña"]


def random_title(rng):
    words = []
    for position in range(1 + rng.randrange(4)):
        word = rng.choice(WORDS)
        if position == 0 or rng.randrange(2) == 0:
            word = word[:1].upper() + word[1:]
        words.append(word)
    title = " ".join(words)
    if rng.randrange(5) == 0:
        title += f" {2 + rng.randrange(8)}"
    return title


def person(rng):
    return f"{rng.choice(NAMES)} {rng.choice(SURNAMES)}"


def description(rng):
    words = " ".join(rng.choice(WORDS) for _ in range(13 + rng.randrange(12)))
    return f"{words[:1].upper()}{words[1:]}."


def audio_track(rng):
    if rng.randrange(4) == 0:
        return {"channels": "stereo", "codec": "ac3", "codecLabel": "AC3 Stereo", "index": 0,
                "label": "French (AC3 Stereo)", "language": "fre"}
    return {"channels": "5.1", "codec": "aac", "codecLabel": "AAC 5.1", "index": 0,
            "label": "English (AAC 5.1)", "language": "eng"}


def movie_id(path):
    """The id the scanner gives the file at `path`."""
    return hashlib.sha256(os.fsencode(path)).hexdigest()[:32]


def make_files(items):
    """Each item's file at its path: sparse, of the size and modification time the index has."""
    for item in items.values():
        path, signature = item["video"]["sourcePath"], item["signature"]
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as stream:
            stream.truncate(signature["size"])
        os.utime(path, ns=(signature["mtimeNs"], signature["mtimeNs"]))


def generate(backend_folder, count, seed=20260101, movie_root="/media/films", full_metadata=False,
             files=False):
    """Writes the two files into `backend_folder`; returns (index path, size in bytes). The
    movies lie in four folders named `movie_root` followed by 0 to 3, each in a folder of its
    own; with `files`, they are made there as sparse files (the folders must be writable)."""
    rng = random.Random(seed + count)
    items, overrides, paths = {}, {}, set()
    previous_title = ""
    for number in range(count):
        # Now and then the same title again, in other letters' case.
        title = previous_title.upper() if number and rng.randrange(100) == 0 else random_title(rng)
        previous_title = title
        year = str(1930 + rng.randrange(95))
        folder = f"{movie_root}{rng.randrange(4)}"
        # A folder holds one film of a name: a second one is told apart by a number.
        name, copy = f"{title} ({year})", 1
        while f"{folder}/{name}" in paths:
            copy += 1
            name = f"{title} {copy} ({year})"
        paths.add(f"{folder}/{name}")
        filename = f"{name}.mkv"
        path = f"{folder}/{name}/{filename}"
        movie_id_ = movie_id(path)
        items[movie_id_] = {
            "signature": {"mtimeNs": 1_600_000_000_000_000_000 + rng.randrange(1 << 30) * 1_000_000,
                          "size": 300_000_000 + rng.randrange(1 << 30) * 4},
            "video": {"audioTracks": [audio_track(rng)],
                      "duration": 3600 + rng.randrange(5400) + rng.randrange(1000) / 1000,
                      "filename": filename, "sourceFolder": folder, "sourcePath": path,
                      "title": title if copy == 1 else f"{title} {copy}", "year": year},
        }
        if full_metadata:
            items[movie_id_]["video"].update(
                genre=rng.choice(GENRES), director=person(rng),
                cast=", ".join(person(rng) for _ in range(2 + rng.randrange(3))),
                description=description(rng))
        if number % int(1 / OVERRIDE_SHARE) == 0:
            overrides[movie_id_] = {"title": f"Corrected {number}", "year": year,
                                    "director": "Some Director", "genre": "Drama",
                                    "cast": "One Actor, Another Actor",
                                    "description": "Written by the owner."}
    if files:
        make_files(items)
    backend_folder = Path(backend_folder)
    index = backend_folder / "cache" / "library.json"
    index.parent.mkdir(parents=True, exist_ok=True)
    text = json.dumps({"items": items, "updated": 1767225600.125, "version": 1},
                      indent=2, sort_keys=True, ensure_ascii=False) + "\n"
    index.write_text(text, encoding="utf-8")
    (backend_folder / "metadata-overrides.json").write_text(
        json.dumps(overrides, indent=2, ensure_ascii=False), encoding="utf-8")
    return index, index.stat().st_size
