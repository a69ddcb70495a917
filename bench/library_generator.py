"""A generated movie library as the scanner writes it: cache/library.json with `count` movies
(about 700 bytes each, accented titles among them) and metadata-overrides.json correcting 1 % of
them, the same shape as the C++ index benchmark generates."""

import json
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


def audio_track(rng):
    if rng.randrange(4) == 0:
        return {"channels": "stereo", "codec": "ac3", "codecLabel": "AC3 Stereo", "index": 0,
                "label": "French (AC3 Stereo)", "language": "fre"}
    return {"channels": "5.1", "codec": "aac", "codecLabel": "AAC 5.1", "index": 0,
            "label": "English (AAC 5.1)", "language": "eng"}


def generate(backend_folder, count, seed=20260101, movie_root="/media/films"):
    """Writes the two files into `backend_folder`; returns (index path, size in bytes). The
    movies lie in four folders named `movie_root` followed by 0 to 3."""
    rng = random.Random(seed + count)
    items, overrides = {}, {}
    previous_title = ""
    for number in range(count):
        movie_id = f"{rng.getrandbits(64) | 1 << 63:016x}"[-16:] + f"{number | 1 << 60:016x}"[-16:]
        # Now and then the same title again, in other letters' case.
        title = previous_title.upper() if number and rng.randrange(100) == 0 else random_title(rng)
        previous_title = title
        year = str(1930 + rng.randrange(95))
        folder = f"{movie_root}{rng.randrange(4)}"
        filename = f"{title} ({year}).mkv"
        items[movie_id] = {
            "signature": {"mtimeNs": 1_600_000_000_000_000_000 + rng.randrange(1 << 30) * 1_000_000,
                          "size": 300_000_000 + rng.randrange(1 << 30) * 4},
            "video": {"audioTracks": [audio_track(rng)],
                      "duration": 3600 + rng.randrange(5400) + rng.randrange(1000) / 1000,
                      "filename": filename, "sourceFolder": folder,
                      "sourcePath": f"{folder}/{title} ({year})/{filename}",
                      "title": title, "year": year},
        }
        if number % int(1 / OVERRIDE_SHARE) == 0:
            overrides[movie_id] = {"title": f"Corrected {number}", "year": year,
                                   "director": "Some Director", "genre": "Drama",
                                   "cast": "One Actor, Another Actor",
                                   "description": "Written by the owner."}
    backend_folder = Path(backend_folder)
    index = backend_folder / "cache" / "library.json"
    index.parent.mkdir(parents=True, exist_ok=True)
    text = json.dumps({"items": items, "updated": 1767225600.125, "version": 1},
                      indent=2, sort_keys=True, ensure_ascii=False) + "\n"
    index.write_text(text, encoding="utf-8")
    (backend_folder / "metadata-overrides.json").write_text(
        json.dumps(overrides, indent=2, ensure_ascii=False), encoding="utf-8")
    return index, index.stat().st_size
