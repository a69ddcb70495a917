"""request-library-rescan and cancel-library-scan through a real backend_manager.py child,
reaching a scanner that runs in this process on the same backend folder."""

import json
import shutil
import tempfile
import time
import unittest
from pathlib import Path
from unittest import mock

import backend_testing as bt

bt.import_backend()
from ondrel_backend.library import Scanner  # noqa: E402
from ondrel_backend.library import scanner as scanner_module  # noqa: E402
from ondrel_backend.library.ffmpeg import FFmpeg  # noqa: E402

CLIPS = {}


def setUpModule():
    CLIPS.update(bt.clips_for_module())


class LibraryCommandsTest(unittest.TestCase):
    def setUp(self):
        self.temp = Path(self.enterContext(tempfile.TemporaryDirectory(prefix="ondrel-library-")))
        self.movies = self.temp / "movies"
        self.movies.mkdir()
        self.folder = bt.make_backend_folder(self.temp, json.dumps({"videoFolders": [str(self.movies)]}))
        self.ffmpeg = bt.FFmpegStandIn(self.temp)
        self.addCleanup(self.ffmpeg.release)

    def run_command(self, name):
        result = bt.run_manager(self.folder, {"command": name})
        return json.loads(result.stdout)

    def test_rescan_and_cancel_reach_the_running_scanner(self):
        # The command's ring wakes the scanner; without it, the scanner would not look for an hour.
        self.enterContext(mock.patch.object(scanner_module, "REQUEST_CHECK_INTERVAL", 3600))
        shutil.copyfile(CLIPS["plain"], self.movies / "Heat (1995).mkv")
        scanner = Scanner(self.folder, ffmpeg=FFmpeg(str(self.ffmpeg.path)), log=lambda _: None)
        scanner.start(scan_now=False)
        self.addCleanup(scanner.stop)

        asked = time.time()
        reply = self.run_command("request-library-rescan")
        self.assertIs(reply["ok"], True, reply)
        self.assertIsInstance(reply["message"], str)
        status = bt.wait_for_scan_end(self.folder, "complete", after=asked)
        self.assertEqual(status["total"], 1)

        shutil.copyfile(CLIPS["plain"], self.movies / "Alien (1979).mkv")
        self.ffmpeg.hold()
        self.assertIs(self.run_command("request-library-rescan")["ok"], True)
        self.ffmpeg.wait_until_held()
        reply = self.run_command("cancel-library-scan")
        self.assertIs(reply["ok"], True, reply)
        self.assertIsInstance(reply["message"], str)
        status = bt.wait_for_scan_end(self.folder, "cancelled")
        self.assertEqual(status["scanning"], False)
        index = bt.read_json(self.folder / "cache" / "library.json")
        self.assertEqual([item["video"]["filename"] for item in index["items"].values()],
                         ["Heat (1995).mkv"])

    def test_a_request_that_cannot_be_left_is_an_error(self):
        (self.folder / "cache").write_text("a file where the cache folder belongs")
        for name, prefix in [("request-library-rescan", "Could not request a library rescan."),
                             ("cancel-library-scan", "Could not cancel the library scan.")]:
            with self.subTest(name):
                reply = self.run_command(name)
                self.assertIs(reply["ok"], False)
                self.assertTrue(reply["error"].startswith(prefix), reply["error"])


if __name__ == "__main__":
    unittest.main()
