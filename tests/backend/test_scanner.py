"""The library scanner, driven directly in this process on real clips and real folders."""

import json
import os
import shutil
import tempfile
import time
import unittest
from pathlib import Path
from unittest import mock

import backend_testing as bt

bt.import_backend()
from ondrel_backend.library import Scanner, movie_path, movies_with_overrides, poster_path  # noqa: E402
from ondrel_backend.library import requests  # noqa: E402
from ondrel_backend.library.ffmpeg import FFmpeg  # noqa: E402
from ondrel_backend.library.status import ScanStatus  # noqa: E402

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


class ParallelTest(LibraryCase):
    """Files are described several at a time; what comes out must not depend on how many."""

    MOVIES = ["Heat (1995).mkv", "Alien (1979).mp4", "Nested/Brazil (1985).mkv",
              "Nested/Deeper/Ran (1985).mp4", "Up (2009).mkv", "Zodiac (2007).mp4", "Lone.mkv"]

    def add_movies(self):
        for number, relative in enumerate(self.MOVIES):
            self.add_movie(relative, "two-audio" if number % 2 else "plain")

    def scan_into(self, name, **options):
        backend = self.temp / name
        backend.mkdir()
        shutil.copyfile(self.backend / "fassino-config.json", backend / "fassino-config.json")
        scanner = Scanner(backend, ffmpeg=FFmpeg(str(self.ffmpeg.path)), log=self.log.append, **options)
        self.assertEqual(scanner.scan_once(), "complete", "\n".join(self.log))
        index = bt.read_json(backend / "cache" / "library.json")
        posters = sorted(path.name for path in (backend / "cache" / "artwork").glob("*.jpg"))
        return index["items"], posters, bt.scan_status(backend)

    def test_any_number_of_workers_makes_the_same_index(self):
        self.add_movies()
        one_at_a_time, posters, _ = self.scan_into("serial", workers=1)
        self.assertEqual(len(one_at_a_time), len(self.MOVIES))
        self.assertEqual(posters, sorted(f"{key}.jpg" for key in one_at_a_time))
        for workers in (2, 3, 16):
            with self.subTest(workers=workers):
                items, got_posters, status = self.scan_into(f"workers-{workers}", workers=workers)
                self.assertEqual(items, one_at_a_time)
                self.assertEqual(got_posters, posters)
                self.assertEqual((status["processed"], status["added"], status["total"]),
                                 (len(self.MOVIES),) * 3)

    def test_progress_only_rises_and_the_index_comes_before_complete(self):
        self.add_movies()
        self.scan()  # so that the second scan mixes files taken over with files described again
        for relative in self.MOVIES[::2]:
            path = self.movies / relative
            later = path.stat().st_mtime_ns + 5_000_000_000
            os.utime(path, ns=(later, later))
        index_path = self.backend / "cache" / "library.json"
        written = []
        real_write = ScanStatus.write

        def record(status):
            index = bt.read_json(index_path) or {"items": {}}
            written.append((dict(status.values), len(index["items"])))
            real_write(status)

        with mock.patch.object(ScanStatus, "write", record):
            self.assertEqual(self.scanner(status_interval=0, index_interval=0, workers=4).scan_once(),
                             "complete")
        processing = [values for values, _ in written if values["phase"] == "processing"]
        processed = [values["processed"] for values in processing]
        self.assertEqual(processed, sorted(processed), "processed never goes back")
        self.assertEqual((processed[0], processed[-1]), (0, len(self.MOVIES)))
        paths = {str(self.movies / relative) for relative in self.MOVIES}
        self.assertTrue(all(values["currentFile"] in paths | {""} for values in processing))
        for values in processing:
            self.assertEqual(values["unchanged"] + values["updated"], values["processed"])
        final, indexed = written[-1]
        self.assertEqual((final["phase"], final["updated"], final["unchanged"]), ("complete", 4, 3))
        self.assertEqual(indexed, len(self.MOVIES), "the whole index is written before complete")

    def test_ffmpeg_runs_below_normal_priority(self):
        self.add_movie("Heat (1995).mkv")
        self.ffmpeg.hold()
        scanner = self.scanner(poll_interval=0.05)
        scanner.start()
        self.addCleanup(scanner.stop)
        held_pid = self.ffmpeg.wait_until_held()
        lowered = min(19, os.getpriority(os.PRIO_PROCESS, 0) + 10)
        bt.wait_until(lambda: os.getpriority(os.PRIO_PROCESS, held_pid) == lowered,
                      "the FFmpeg child's priority to be lowered")
        self.ffmpeg.release()
        bt.wait_for_scan_end(self.backend)

    def test_cancel_ends_every_running_child(self):
        for relative in self.MOVIES[:3]:
            self.add_movie(relative)
        self.ffmpeg.hold()
        scanner = self.scanner(poll_interval=0.05, workers=3)
        scanner.start()
        self.addCleanup(scanner.stop)

        def started():
            lines = self.ffmpeg.log_path.read_text().splitlines() if self.ffmpeg.log_path.exists() else []
            return [json.loads(line)["pid"] for line in lines] if len(lines) == 3 else None

        pids = bt.wait_until(started, "three FFmpeg calls at once")
        requests.submit(self.backend, "cancel")
        status = bt.wait_for_scan_end(self.backend, "cancelled")
        self.assertEqual((status["total"], status["processed"]), (3, 0))
        for pid in pids:
            bt.wait_until(lambda: bt.process_gone(pid), f"FFmpeg call {pid} to end")
        self.assertIsNone(self.index(), "no index from a cancelled first scan")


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
