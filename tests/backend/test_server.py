"""server.py as a real child process on port 8000 (CTest runs this under RESOURCE_LOCK port8000)."""

import contextlib
import json
import os
import shutil
import signal
import socket
import tempfile
import unittest
from pathlib import Path
from unittest import mock

import backend_testing as bt

bt.import_backend()
from ondrel_backend.activity import ActivityTracker  # noqa: E402

# Loopback addresses other than 127.0.0.1 tell "bound to 127.0.0.1" apart from "bound to all".
OTHER_LOOPBACK = "127.0.0.2"


def setUpModule():
    bt.isolate_home()


@contextlib.contextmanager
def running_server(config, host):
    """A server in a temp backend folder, listening on `host`; killed if the block leaves it up."""
    bt.require_free_port(host)
    with tempfile.TemporaryDirectory(prefix="ondrel-server-") as temp:
        server = bt.ServerProcess(bt.make_backend_folder(temp, config)).start()
        try:
            server.wait_until_listening(host)
            yield server
        finally:
            server.kill()


class PagesTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.enterClassContext(running_server(json.dumps({"bindAddress": "127.0.0.1"}), "127.0.0.1"))

    def test_paths(self):
        cases = [
            # path,            status, Location
            ("/login",          200,   None),
            ("/login?next=%2F", 200,   None),
            ("/",               302,   "/login"),
            ("/movies",         404,   None),
            ("/login/extra",    404,   None),
        ]
        for path, status, location in cases:
            with self.subTest(path=path):
                got_status, headers, body = bt.http_get("127.0.0.1", path)
                self.assertEqual(got_status, status)
                self.assertEqual(headers.get("Location"), location)
                self.assertEqual(int(headers["Content-Length"]), len(body))
                if status == 200:
                    self.assertTrue(headers["Content-Type"].startswith("text/html"))
                    self.assertIn(b"Ondrel", body)


class BindAddressTest(unittest.TestCase):
    def test_config_decides_the_address(self):
        cases = [
            # description,              config file,                        listens on
            ("bindAddress honoured",     '{"bindAddress": "127.0.0.2"}',     OTHER_LOOPBACK),
            ("no config file",           None,                               "127.0.0.1"),
            ("broken JSON",              '{"bindAddress": "127.0.0.2"',      "127.0.0.1"),
            ("not an object",            '["127.0.0.2"]',                    "127.0.0.1"),
            ("no bindAddress key",       '{"port": 9}',                      "127.0.0.1"),
            ("bindAddress not a string", '{"bindAddress": 2130706434}',      "127.0.0.1"),
            ("empty bindAddress",        '{"bindAddress": ""}',              "127.0.0.1"),
            ("not UTF-8",                b'\xff\xfe{}',                      "127.0.0.1"),
        ]
        for description, config, host in cases:
            other = OTHER_LOOPBACK if host == "127.0.0.1" else "127.0.0.1"
            with self.subTest(description), running_server(config, host) as server:
                self.assertEqual(bt.http_get(host, "/login")[0], 200)
                self.assertFalse(bt.is_listening(other), f"also reachable on {other}")
                self.assertEqual(server.stop(), 0, server.log())


class ShutdownTest(unittest.TestCase):
    def test_stop_signals_exit_cleanly(self):
        for signum in (signal.SIGTERM, signal.SIGINT):
            with self.subTest(signal=signum.name), running_server(None, "127.0.0.1") as server:
                self.assertEqual(bt.http_get("127.0.0.1", "/login")[0], 200)
                # A client that connected but never sent a request must not hold the exit up.
                with socket.create_connection(("127.0.0.1", bt.PORT)):
                    self.assertEqual(server.stop(signum), 0, server.log())
                self.assertFalse(bt.is_listening("127.0.0.1"))

    def test_restarts_on_the_port_it_just_served(self):
        # Served connections stay in TIME_WAIT on port 8000; the next server must still bind.
        for run in ("first", "second"):
            with self.subTest(run), running_server(None, "127.0.0.1") as server:
                for _ in range(3):
                    self.assertEqual(bt.http_get("127.0.0.1", "/login")[0], 200)
                self.assertEqual(server.stop(), 0, server.log())

    def test_busy_port_is_a_failure(self):
        bt.require_free_port("127.0.0.1")
        with socket.create_server(("127.0.0.1", bt.PORT)):
            with tempfile.TemporaryDirectory(prefix="ondrel-server-") as temp:
                server = bt.ServerProcess(bt.make_backend_folder(temp)).start()
                self.addCleanup(server.kill)
                status = server.wait()
                self.assertNotEqual(status, 0)
                self.assertIn(str(bt.PORT), server.log())



class LibraryTest(unittest.TestCase):
    """The server scans its movie folders and keeps the status files while it runs."""

    @classmethod
    def setUpClass(cls):
        temp = cls.enterClassContext(tempfile.TemporaryDirectory(prefix="ondrel-clips-"))
        cls.clips = bt.make_clips(temp)

    def setUp(self):
        work = Path(self.enterContext(tempfile.TemporaryDirectory(prefix="ondrel-server-movies-")))
        movies = work / "movies"
        movies.mkdir()
        shutil.copyfile(self.clips["plain"], movies / "Heat (1995).mkv")
        self.ffmpeg = bt.FFmpegStandIn(work)
        self.addCleanup(self.ffmpeg.release)
        self.enterContext(mock.patch.dict(os.environ, {"ONDREL_FFMPEG": str(self.ffmpeg.path)}))
        self.config = json.dumps({"bindAddress": "127.0.0.1", "videoFolders": [str(movies)]})

    def test_scans_at_start_and_writes_the_status_files(self):
        with running_server(self.config, "127.0.0.1") as server:
            self.assertEqual(bt.http_get("127.0.0.1", "/login")[0], 200)
            status = bt.wait_for_scan_end(server.folder)
            self.assertEqual(status["total"], 1)
            index = bt.read_json(server.folder / "cache" / "library.json")
            self.assertEqual([item["video"]["title"] for item in index["items"].values()], ["Heat"])
            activity = bt.read_json(server.folder / "activity-status.json")
            transcode = bt.read_json(server.folder / "transcode-status.json")
            self.assertEqual(activity["sessions"], [])
            self.assertEqual((transcode["active"], transcode["streams"]), (0, []))
            self.assertEqual(server.stop(), 0, server.log())

    def test_stop_during_a_scan_ends_ffmpeg_and_the_scan(self):
        self.ffmpeg.hold()
        with running_server(self.config, "127.0.0.1") as server:
            held_pid = self.ffmpeg.wait_until_held()
            self.assertEqual(server.stop(), 0, server.log())
            self.assertTrue(bt.process_gone(held_pid), "the server left its FFmpeg child running")
            status = bt.scan_status(server.folder)
            self.assertEqual((status["scanning"], status["phase"]), (False, "cancelled"))


class ActivityStatusTest(unittest.TestCase):
    """The tracker the streaming code reports into, read back from its files."""

    def setUp(self):
        self.folder = Path(self.enterContext(tempfile.TemporaryDirectory(prefix="ondrel-activity-")))
        self.now = 1_000_000.0
        self.tracker = ActivityTracker(self.folder, clock=lambda: self.now, log=lambda _: None)

    def files(self):
        self.tracker.write()
        return (bt.read_json(self.folder / "activity-status.json"),
                bt.read_json(self.folder / "transcode-status.json"))

    def test_sessions_newest_first_and_expired_after_five_minutes(self):
        self.tracker.session_seen("a", username="ann", ip="192.0.2.1", remote=True, bytes_sent=10)
        self.now += 10
        self.tracker.session_seen("b", username="bob", ip="127.0.0.1", state="Watching",
                                  title="Heat", quality="medium", bytes_sent=5)
        self.tracker.session_seen("b", username="bob", ip="127.0.0.1", state="Watching",
                                  title="Heat", quality="medium", bytes_sent=7)
        activity, _ = self.files()
        self.assertEqual(activity["sessions"], [
            {"username": "bob", "ip": "127.0.0.1", "lastSeen": self.now, "bytesSent": 12,
             "role": "viewer", "remote": False, "state": "Watching", "title": "Heat",
             "quality": "medium"},
            {"username": "ann", "ip": "192.0.2.1", "lastSeen": self.now - 10, "bytesSent": 10,
             "role": "viewer", "remote": True, "state": "Browsing", "title": "", "quality": ""},
        ])
        self.now += 295
        activity, _ = self.files()
        self.assertEqual([session["username"] for session in activity["sessions"]], ["bob"])
        self.tracker.session_ended("b")
        self.assertEqual(self.files()[0]["sessions"], [])

    def test_transcodes_and_the_last_attempt(self):
        self.tracker.transcode_started("job1", title="Heat", quality="medium", requested_quality="high",
                                       bitrate="4 Mbps", encoder="libx264")
        _, transcode = self.files()
        self.assertEqual((transcode["active"], transcode["quality"]), (1, "medium"))
        self.assertEqual(transcode["streams"], [{"title": "Heat", "quality": "medium",
                                                 "bitrate": "4 Mbps", "encoder": "libx264"}])
        self.assertNotIn("lastAttempt", transcode)
        self.tracker.transcode_finished("job1", error="FFmpeg exited with status 1")
        _, transcode = self.files()
        self.assertEqual((transcode["active"], transcode["streams"]), (0, []))
        self.assertEqual(transcode["lastAttempt"], {
            "phase": "Failed", "requestedQuality": "high", "resolvedQuality": "medium",
            "encoder": "libx264", "error": "FFmpeg exited with status 1", "detail": ""})


if __name__ == "__main__":
    unittest.main()
