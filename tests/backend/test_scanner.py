"""The library scanner, driven directly in this process on real clips and real folders."""

import json
import os
import shutil
import signal
import stat
import subprocess
import sys
import tempfile
import time
import unittest
from pathlib import Path
from unittest import mock

import backend_testing as bt

bt.import_backend()
from ondrel_backend.library import Scanner, movie_path, movies_with_overrides, poster_path  # noqa: E402
from ondrel_backend.library import requests  # noqa: E402
from ondrel_backend.library import scanner as scanner_module  # noqa: E402
from ondrel_backend.library.ffmpeg import FFmpeg  # noqa: E402
from ondrel_backend.library.index import movie_id  # noqa: E402
from ondrel_backend.library.posters import POSTER_POSITIONS  # noqa: E402
from ondrel_backend.library.scanner import InterimWrites  # noqa: E402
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
        for name in ("mkv", "Trailing dot.mkv.", "Heat.mkv.part"):  # no movie extension
            shutil.copyfile(CLIPS["plain"], self.movies / name)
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


class OneRunTest(LibraryCase):
    """A new file costs one FFmpeg run, which gives both its description and its poster."""

    @classmethod
    def setUpClass(cls):
        folder = Path(tempfile.mkdtemp(prefix="ondrel-one-run-"))
        cls.addClassCleanup(shutil.rmtree, folder, ignore_errors=True)
        cls.clips = {
            "audio-only": make_clip(folder / "audio-only.mkv",
                                    ["-f", "lavfi", "-i", "sine=duration=1", "-c:a", "aac"]),
            # Black up to a second before the poster's position, then white.
            "long": make_clip(folder / "long.mp4", [
                "-f", "lavfi", "-i", f"color=c=black:s=160x90:r=2:d={POSTER_POSITIONS[0] + 2},"
                f"drawbox=c=white:t=fill:enable='gte(t,{POSTER_POSITIONS[0] - 1})'",
                "-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p"]),
            # A short film: too short for the first position, black up to a second before the next.
            "minute": make_clip(folder / "minute.mp4", [
                "-f", "lavfi", "-i", f"color=c=black:s=160x90:r=2:d={POSTER_POSITIONS[1] + 2},"
                f"drawbox=c=white:t=fill:enable='gte(t,{POSTER_POSITIONS[1] - 1})'",
                "-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p"]),
        }
        # A white cover, larger than the film, attached to a black film and to a song.
        cover = make_clip(folder / "cover.jpg", ["-f", "lavfi", "-i", "color=c=white:s=640x360",
                                                 "-frames:v", "1"])
        with_cover = ["-i", str(cover), "-map", "0", "-map", "1"]
        cls.clips["cover-art"] = make_clip(folder / "cover-art.mp4", [
            "-f", "lavfi", "-i", "color=c=black:s=160x90:r=10:d=1", *with_cover, "-c:v:0", "libx264",
            "-preset", "ultrafast", "-pix_fmt", "yuv420p", "-c:v:1", "mjpeg", "-disposition:v:1", "attached_pic"])
        cls.clips["song"] = make_clip(folder / "song.m4a", [
            "-f", "lavfi", "-i", "sine=duration=1", *with_cover, "-c:a", "aac", "-c:v", "mjpeg",
            "-disposition:v:0", "attached_pic"])

    def test_one_run_describes_and_makes_the_poster(self):
        cases = [
            # name,      clip,         audio tracks, duration,           poster
            ("Short",    "two-audio",  2,            bt.CLIP_SECONDS,    "first frame"),
            ("Long",     "long",       0,            POSTER_POSITIONS[0] + 2, "from inside"),
            ("Minute",   "minute",     0,            POSTER_POSITIONS[1] + 2, "from inside"),
            ("Owner",    "plain",      1,            bt.CLIP_SECONDS,    "the owner's"),
            ("Radio",    "audio-only", 1,            bt.CLIP_SECONDS,    "none"),
            ("Covered",  "cover-art",  0,            bt.CLIP_SECONDS,    "the film's, not the cover"),
            ("Song",     "song",       1,            bt.CLIP_SECONDS,    "none"),
            ("Blocked",  "plain",      1,            bt.CLIP_SECONDS,    "cannot be made"),
        ]
        for name, clip, tracks, duration, poster in cases:
            with self.subTest(name):
                backend, movies = self.temp / name / "backend", self.temp / name / "movies"
                movies.mkdir(parents=True)
                backend.mkdir()
                (backend / "fassino-config.json").write_text(json.dumps({"videoFolders": [str(movies)]}))
                movie = movies / f"{name} (2001).mkv"
                shutil.copyfile(self.clips.get(clip) or CLIPS[clip], movie)
                poster_file = backend / "cache" / "artwork" / f"{movie_id(str(movie))}.jpg"
                if poster == "the owner's":
                    poster_file.parent.mkdir(parents=True)
                    poster_file.write_bytes(b"\xff\xd8 the owner's poster")
                elif poster == "cannot be made":
                    poster_file.parent.parent.mkdir(parents=True)
                    poster_file.parent.write_text("a file where the artwork folder belongs")
                calls = len(self.ffmpeg.calls())
                log = []

                phase = Scanner(backend, ffmpeg=FFmpeg(str(self.ffmpeg.path)), log=log.append).scan_once()

                self.assertEqual(phase, "complete", log)
                self.assertEqual(len(self.ffmpeg.calls()) - calls, 1, "one FFmpeg run")
                (item,) = bt.read_json(backend / "cache" / "library.json")["items"].values()
                self.assertEqual(len(item["video"]["audioTracks"]), tracks)
                self.assertAlmostEqual(item["video"]["duration"], duration, delta=0.5)
                if poster == "the owner's":
                    self.assertEqual(poster_file.read_bytes(), b"\xff\xd8 the owner's poster")
                elif poster in ("none", "cannot be made"):
                    self.assertFalse(poster_file.exists())
                else:
                    self.assertEqual(poster_file.read_bytes()[:2], b"\xff\xd8", "a JPEG poster")
                if poster == "from inside":
                    self.assertGreater(brightness(poster_file), 200, "the frame at the poster's position")
                elif poster == "the film's, not the cover":
                    self.assertLess(brightness(poster_file), 50, "a frame of the film")
                self.assertEqual(any("could not make a poster" in line for line in log),
                                 poster == "cannot be made", log)
                self.assertFalse(list(movies.parent.glob("backend/cache/artwork/.*")), "no frames left over")


def make_clip(path, arguments):
    subprocess.run([bt.REAL_FFMPEG, "-hide_banner", "-nostdin", "-loglevel", "error", "-y", *arguments,
                    str(path)], check=True, timeout=bt.HANG_GUARD_SECONDS)
    return path


def brightness(picture):
    """The mean grey level (0 to 255) of an image file, as FFmpeg decodes it."""
    pixels = subprocess.run([bt.REAL_FFMPEG, "-hide_banner", "-nostdin", "-loglevel", "error",
                             "-i", str(picture), "-f", "rawvideo", "-pix_fmt", "gray", "-"],
                            check=True, capture_output=True, timeout=bt.HANG_GUARD_SECONDS).stdout
    return sum(pixels) / len(pixels)


class InterruptTest(LibraryCase):
    """A scan that stops half-way, by a cancel or by the process being killed, while the index
    already holds the movies described so far: the index stays a whole, valid file."""

    def setUp(self):
        super().setUp()
        self.add_movie("A First (2001).mkv")
        self.scan()
        self.index_path = self.backend / "cache" / "library.json"
        self.before = self.index_path.read_bytes()
        self.add_movie("B Second (2002).mkv")
        # C waits in FFmpeg while B, described first, is already in the index.
        self.held = self.add_movie("C Third (2003).mkv")
        self.ffmpeg.hold(only=self.held.name)

    def wait_for_interim_index(self):
        """Waits until the held FFmpeg call runs and the index shows B; returns (the held call's
        pid, that index)."""
        held_pid = self.ffmpeg.wait_until_held()

        def interim_index():
            index = bt.read_json(self.index_path)
            return index if len(index["items"]) == 2 else None

        return held_pid, bt.wait_until(interim_index, "the index to show the movie described first")

    def test_cancel_puts_the_previous_index_back(self):
        scanner = self.scanner(index_interval=0)
        scanner.start()
        self.addCleanup(scanner.stop)
        held_pid, _ = self.wait_for_interim_index()
        requests.submit(self.backend, "cancel")

        status = bt.wait_for_scan_end(self.backend, "cancelled")
        self.assertEqual((status["total"], status["processed"]), (3, 2))
        self.assertEqual(self.index_path.read_bytes(), self.before)
        bt.wait_until(lambda: bt.process_gone(held_pid), "the held FFmpeg call to end")

        self.ffmpeg.release()
        asked = time.time()
        requests.submit(self.backend, "rescan")
        status = bt.wait_for_scan_end(self.backend, "complete", after=asked)
        self.assertEqual((status["added"], status["unchanged"]), (2, 1))
        self.assertEqual(len(self.index()["items"]), 3)

    def test_a_killed_scan_leaves_a_whole_index(self):
        child = subprocess.Popen(
            [sys.executable, "-c", KILLED_SCAN, str(bt.BACKEND_SOURCE_DIR), str(self.backend),
             str(self.ffmpeg.path)], stdout=subprocess.DEVNULL)
        self.addCleanup(child.wait)
        self.addCleanup(child.kill)  # only when a failure left it running
        held_pid, interim = self.wait_for_interim_index()
        child.kill()
        child.wait()
        os.kill(held_pid, signal.SIGKILL)  # the killed server's child, which nobody ends now

        # What a reader finds: the earlier movies as they were, and the one described in time.
        index = json.loads(self.index_path.read_bytes())
        self.assertEqual(index, interim)
        earlier = json.loads(self.before)["items"]
        self.assertEqual({key: index["items"][key] for key in earlier}, earlier)
        self.assertEqual(sorted(item["video"]["title"] for item in index["items"].values()),
                         ["A First", "B Second"])

        self.ffmpeg.release()
        items, status = self.scan()
        self.assertEqual((status["added"], status["unchanged"]), (1, 2))
        self.assertEqual(len(items), 3)


# A scan in a process of its own, which the test kills: backend source, backend folder, FFmpeg.
KILLED_SCAN = """
import sys
sys.path.insert(0, sys.argv[1])
from ondrel_backend.library import Scanner
from ondrel_backend.library.ffmpeg import FFmpeg
Scanner(sys.argv[2], ffmpeg=FFmpeg(sys.argv[3]), log=lambda message: None, index_interval=0).scan_once()
"""


class RequestTest(LibraryCase):
    def test_a_removed_bell_is_put_back(self):
        # The commands ring a FIFO in the requests folder; the scanner looks now and then anyway.
        self.enterContext(mock.patch.object(scanner_module, "REQUEST_CHECK_INTERVAL", 0.05))
        self.add_movie("Heat (1995).mkv")
        scanner = self.scanner()
        scanner.start(scan_now=False)
        self.addCleanup(scanner.stop)
        bell = requests.requests_folder(self.backend) / "wakeup"
        self.assertTrue(stat.S_ISFIFO(bell.stat().st_mode))

        shutil.rmtree(bell.parent)
        asked = time.time()
        requests.submit(self.backend, "rescan")  # rings nobody: the next look finds it
        bt.wait_for_scan_end(self.backend, "complete", after=asked)
        bt.wait_until(lambda: bell.exists() and stat.S_ISFIFO(bell.stat().st_mode), "the bell to be back")


class InterimWritesTest(unittest.TestCase):
    def test_interim_writes_take_a_bounded_share_of_the_scan(self):
        # On a clock the test moves: a write taking w seconds is followed by a pause of 9 w or
        # the interval (3 s), whichever is longer, and only movies not shown yet call for one.
        steps = [
            # seconds later, movies added or updated, due, the write then takes
            (1.0,            1,                         False, None),
            (2.0,            1,                         True,  2.0),
            (3.0,            2,                         False, None),
            (15.5,           2,                         True,  0.1),
            (3.5,            2,                         False, None),
            (0.0,            3,                         True,  0.0),
        ]
        now = [0.0]
        interim = InterimWrites(3.0, clock=lambda: now[0])
        for number, (later, changes, due, takes) in enumerate(steps):
            now[0] += later
            self.assertEqual(interim.due(changes), due, f"step {number}")
            if due:
                with interim.writing(changes):
                    now[0] += takes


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
        scanner = self.scanner()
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
        scanner = self.scanner(workers=3)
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
        for key, path, has_poster in cases:
            with self.subTest(movie_id=key):
                self.assertEqual(movie_path(self.backend, key), path)
                self.assertEqual(poster_path(self.backend, key) is not None, has_poster)


if __name__ == "__main__":
    unittest.main()
