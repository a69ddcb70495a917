"""The library scanner, driven directly in this process on real clips and real folders."""

import json
import os
import shutil
import tempfile
import time
import unittest
from pathlib import Path

import backend_testing as bt

bt.import_backend()
from ondrel_backend.library import Scanner, movie_path, movies_with_overrides, poster_path  # noqa: E402
from ondrel_backend.library import requests  # noqa: E402
from ondrel_backend.library.ffmpeg import FFmpeg  # noqa: E402

CLIPS = {}


def setUpModule():
    CLIPS.update(bt.clips_for_module())


class LibraryCase(unittest.TestCase):
    def setUp(self):
        self.temp = Path(self.enterContext(tempfile.TemporaryDirectory(prefix="ondrel-scan-")))
        self.backend = self.temp / "backend"
        self.backend.mkdir()
        self.movies = self.temp / "movies"
        self.movies.mkdir()
        self.ffmpeg = bt.FFmpegStandIn(self.temp)
        self.addCleanup(self.ffmpeg.release)
        self.log = []
        self.configure(self.movies)

    def configure(self, *folders):
        (self.backend / "fassino-config.json").write_text(
            json.dumps({"videoFolders": [str(folder) for folder in folders]}))

    def add_movie(self, relative, clip="plain"):
        path = self.movies / relative
        path.parent.mkdir(parents=True, exist_ok=True)
        shutil.copyfile(CLIPS[clip], path)
        return path

    def scanner(self, **options):
        return Scanner(self.backend, ffmpeg=FFmpeg(str(self.ffmpeg.path)), log=self.log.append,
                       **options)

    def scan(self):
        phase = self.scanner().scan_once()
        self.assertEqual(phase, "complete", "\n".join(self.log))
        return self.index()["items"], bt.scan_status(self.backend)

    def index(self):
        return bt.read_json(self.backend / "cache" / "library.json")

    def by_filename(self, items):
        return {item["video"]["filename"]: (key, item) for key, item in items.items()}


class ScanTest(LibraryCase):
    def test_index_and_status_as_the_app_reads_them(self):
        heat = self.add_movie("Heat (1995).mkv", "two-audio")
        self.add_movie("The.Matrix.1999.1080p.mp4")
        dashed = self.add_movie("-Dash: colon (2001).MOV")
        self.add_movie("Extras/Making_Of.m4v")
        self.add_movie(".hidden.mkv")
        self.add_movie(".private/Secret.mkv")
        (self.movies / "notes.txt").write_text("not a movie")
        os.symlink(heat, self.movies / "Same as Heat.mkv")       # inside: the same movie once
        os.symlink(self.movies, self.movies / "Extras" / "loop")  # a loop back to the top
        outside = self.temp / "outside"
        outside.mkdir()
        shutil.copyfile(CLIPS["plain"], outside / "Outside (2000).mkv")
        os.symlink(outside / "Outside (2000).mkv", self.movies / "Outside link.mkv")
        os.symlink(outside, self.movies / "Outside folder")
        missing = self.temp / "missing"
        self.configure(self.movies, missing, self.movies / "notes.txt")

        items, status = self.scan()

        expected = {
            # file name,                 title,            year,   path below the movie folder
            "Heat (1995).mkv":           ("Heat",           "1995", "Heat (1995).mkv"),
            "The.Matrix.1999.1080p.mp4": ("The Matrix",     "1999", "The.Matrix.1999.1080p.mp4"),
            "-Dash: colon (2001).MOV":   ("Dash: colon",    "2001", "-Dash: colon (2001).MOV"),
            "Making_Of.m4v":             ("Making Of",      "",     "Extras/Making_Of.m4v"),
        }
        found = self.by_filename(items)
        self.assertEqual(set(found), set(expected))
        for filename, (title, year, relative) in expected.items():
            with self.subTest(filename):
                key, item = found[filename]
                video = item["video"]
                path = self.movies / relative
                self.assertRegex(key, r"^[0-9a-f]{24,}$")
                self.assertEqual((video["title"], video["year"]), (title, year))
                self.assertEqual(video["sourcePath"], str(path))
                self.assertEqual(video["sourceFolder"], str(self.movies))
                self.assertEqual(item["signature"]["size"], path.stat().st_size)
                self.assertAlmostEqual(video["duration"], bt.CLIP_SECONDS, delta=0.5)
                self.assertTrue(video["audioTracks"])
                self.assertTrue(all(isinstance(track["label"], str) and track["label"]
                                    for track in video["audioTracks"]))
                poster = self.backend / "cache" / "artwork" / f"{key}.jpg"
                self.assertEqual(poster.read_bytes()[:2], b"\xff\xd8", "a JPEG poster")
        self.assertEqual([track["label"] for track in found["Heat (1995).mkv"][1]["video"]["audioTracks"]],
                         ["English (AAC Mono)", "Commentary (French, AAC 5.1)"])
        self.assertIsInstance(self.index()["updated"], (int, float))

        # Every file reached FFmpeg as one "file:" argument, never as an option or a protocol.
        inputs = self.ffmpeg.inputs()
        self.assertIn(f"file:{dashed}", inputs)
        self.assertTrue(all(argument.startswith("file:/") for argument in inputs), inputs)
        self.assertFalse(any("outside" in argument.lower() for argument in inputs), inputs)

        self.assertEqual(status["scanning"], False)
        self.assertEqual(status["phase"], "complete")
        self.assertEqual({name: status[name] for name in
                          ("discovered", "processed", "total", "added", "updated", "unchanged", "removed")},
                         {"discovered": 4, "processed": 4, "total": 4, "added": 4, "updated": 0,
                          "unchanged": 0, "removed": 0})
        self.assertEqual(status["unavailableRoots"], [str(missing), str(self.movies / "notes.txt")])
        self.assertLessEqual(status["startedAt"], status["completedAt"])
        self.assertEqual(status["currentFile"], "")

    def test_rescan_probes_only_new_and_changed_files(self):
        kept = self.add_movie("Kept (2001).mkv")
        touched = self.add_movie("Touched (2002).mkv")
        gone = self.add_movie("Gone (2003).mkv")
        first, _ = self.scan()
        calls = len(self.ffmpeg.calls())

        again, status = self.scan()
        self.assertEqual(len(self.ffmpeg.calls()), calls, "an unchanged library runs no FFmpeg")
        self.assertEqual(again, first)
        self.assertEqual((status["unchanged"], status["added"], status["updated"], status["removed"]),
                         (3, 0, 0, 0))

        touched_id = self.by_filename(first)["Touched (2002).mkv"][0]
        own_poster = self.backend / "cache" / "artwork" / f"{touched_id}.jpg"
        own_poster.write_bytes(b"\xff\xd8 the owner's poster")
        later = touched.stat().st_mtime_ns + 5_000_000_000
        os.utime(touched, ns=(later, later))
        gone.unlink()
        new = self.add_movie("New (2004).mkv")

        third, status = self.scan()
        self.assertEqual(sorted(set(self.ffmpeg.inputs(self.ffmpeg.calls()[calls:]))),
                         sorted({f"file:{touched}", f"file:{new}"}))
        self.assertEqual(set(self.by_filename(third)), {kept.name, touched.name, new.name})
        self.assertEqual(third[touched_id]["signature"]["mtimeNs"], later)
        self.assertEqual(own_poster.read_bytes(), b"\xff\xd8 the owner's poster")
        self.assertEqual((status["unchanged"], status["added"], status["updated"], status["removed"]),
                         (1, 1, 1, 1))

    def test_movies_of_an_unreachable_folder_stay_listed(self):
        self.add_movie("Here (2001).mkv")
        drive = self.temp / "drive"
        drive.mkdir()
        shutil.copyfile(CLIPS["plain"], drive / "Away (2002).mkv")
        self.configure(self.movies, drive)
        self.scan()

        unplugged = drive.rename(self.temp / "unplugged")
        items, status = self.scan()
        self.assertEqual(set(self.by_filename(items)), {"Here (2001).mkv", "Away (2002).mkv"})
        self.assertEqual((status["unavailableRoots"], status["removed"]), ([str(drive)], 0))

        # Once the folder is no longer one of the movie folders, its movies go.
        unplugged.rename(drive)
        self.configure(self.movies)
        items, status = self.scan()
        self.assertEqual(set(self.by_filename(items)), {"Here (2001).mkv"})
        self.assertEqual((status["unavailableRoots"], status["removed"]), ([], 1))

    def test_without_ffmpeg_movies_are_still_indexed(self):
        self.add_movie("Heat (1995).mkv")
        phase = Scanner(self.backend, ffmpeg=FFmpeg(str(self.temp / "no-ffmpeg")),
                        log=self.log.append).scan_once()
        self.assertEqual(phase, "complete")
        (key, item), = self.index()["items"].items()
        self.assertEqual((item["video"]["title"], item["video"]["audioTracks"]), ("Heat", []))
        self.assertNotIn("duration", item["video"])
        self.assertIsNone(poster_path(self.backend, key))


class CancelTest(LibraryCase):
    def test_cancel_keeps_the_previous_index(self):
        self.add_movie("A First (2001).mkv")
        self.scan()
        before = (self.backend / "cache" / "library.json").read_bytes()
        self.add_movie("B Second (2002).mkv")
        self.ffmpeg.hold()

        # index_interval=0: the scan rewrites the index after every movie, so the cancel has
        # something to undo.
        scanner = self.scanner(index_interval=0, poll_interval=0.05)
        scanner.start()
        self.addCleanup(scanner.stop)
        held_pid = self.ffmpeg.wait_until_held()
        requests.submit(self.backend, "cancel")

        status = bt.wait_for_scan_end(self.backend, "cancelled")
        self.assertEqual((status["total"], status["processed"]), (2, 1))
        self.assertEqual((self.backend / "cache" / "library.json").read_bytes(), before)
        bt.wait_until(lambda: bt.process_gone(held_pid), "the held FFmpeg call to end")

        self.ffmpeg.release()
        asked = time.time()
        requests.submit(self.backend, "rescan")
        status = bt.wait_for_scan_end(self.backend, "complete", after=asked)
        self.assertEqual((status["added"], status["unchanged"]), (1, 1))
        self.assertEqual(len(self.index()["items"]), 2)


class ReadingTest(LibraryCase):
    def test_overrides_and_lookups(self):
        heat = self.add_movie("Heat (1995).mkv")
        alien = self.add_movie("Alien (1979).mkv")
        items, _ = self.scan()
        heat_id = self.by_filename(items)[heat.name][0]
        alien_id = self.by_filename(items)[alien.name][0]
        (self.backend / "metadata-overrides.json").write_text(json.dumps({
            heat_id: {"title": "", "year": 1996, "director": "Michael Mann"},
            alien_id: {"title": "Zulu", "description": "In space."},
            "0" * 32: "not an object",
        }))
        index_before = self.index()

        movies = movies_with_overrides(self.backend)
        self.assertEqual([(m["id"], m["title"], m["year"], m["director"], m["description"])
                          for m in movies],
                         [(heat_id, "", "1995", "Michael Mann", ""),
                          (alien_id, "Zulu", "1979", "", "In space.")])
        self.assertEqual(self.index(), index_before, "the index stays as scanned")

        for text in ("not JSON", "[]"):
            with self.subTest(overrides=text):
                (self.backend / "metadata-overrides.json").write_text(text)
                self.assertEqual([m["title"] for m in movies_with_overrides(self.backend)],
                                 ["Alien", "Heat"])

        cases = [
            # id,                   movie file, poster
            (heat_id,               heat,       True),
            ("f" * 32,              None,       False),
            ("../" + heat_id,       None,       False),
            (heat_id.upper(),       None,       False),
            ("",                    None,       False),
        ]
        for movie_id, path, has_poster in cases:
            with self.subTest(movie_id=movie_id):
                self.assertEqual(movie_path(self.backend, movie_id), path)
                self.assertEqual(poster_path(self.backend, movie_id) is not None, has_poster)


if __name__ == "__main__":
    unittest.main()
