"""server.py as the app runs it, on port 8000, while a viewer watches a live transcode: the
status files it writes, and a stop signal that ends FFmpeg with the server."""

import json
import os
import signal
import tempfile
import unittest
from pathlib import Path
from unittest import mock

import backend_testing as bt


def setUpModule():
    bt.isolate_home()


class StopDuringTranscodeTest(unittest.TestCase):
    def test_sigterm_ends_the_transcode_and_the_server_cleanly(self):
        bt.require_free_port("127.0.0.1")
        temp = Path(self.enterContext(tempfile.TemporaryDirectory(prefix="ondrel-server-web-")))
        clips = bt.make_web_clips(temp / "movies", seconds=20)
        ffmpeg = bt.FFmpegStandIn(temp)
        self.enterContext(mock.patch.dict(os.environ, {"ONDREL_FFMPEG": str(ffmpeg.path)}))
        config = {"bindAddress": "127.0.0.1", "videoFolders": [str(temp / "movies")],
                  "transcodeStartupBufferSeconds": 1}
        server = bt.ServerProcess(bt.make_backend_folder(temp, json.dumps(config))).start()
        self.addCleanup(server.kill)
        server.wait_until_listening("127.0.0.1")
        bt.wait_for_scan_end(server.folder)

        client = bt.WebClient(bt.PORT)
        client.sign_in("admin", (server.folder / "FIRST-RUN-PASSWORD.txt").read_text().splitlines()[0])
        index = bt.read_json(server.folder / "cache" / "library.json")
        item_id = next(key for key, item in index["items"].items()
                       if item["video"]["sourcePath"] == str(clips["mpeg2"]))
        connection = client.connect()
        self.addCleanup(connection.close)
        connection.request("GET", f"/transcode/{item_id}?start=2",
                           headers={"Cookie": f"ondrel_session={client.cookie}"})
        response = connection.getresponse()
        self.assertEqual(response.status, 200)
        response.read(64)
        pid = [json.loads(line)["pid"] for line in ffmpeg.log_path.read_text().splitlines()
               if json.loads(line)["args"][-1] == "pipe:1"][-1]

        def watching():
            activity = bt.read_json(server.folder / "activity-status.json") or {}
            transcode = bt.read_json(server.folder / "transcode-status.json") or {}
            sessions = activity.get("sessions") or [{}]
            return sessions[0].get("state") == "Streaming" and transcode.get("active") == 1 and transcode

        transcode = bt.wait_until(watching, "the status files to show the transcode")
        self.assertEqual(transcode["streams"][0]["title"], "Night Train")

        self.assertEqual(server.stop(signal.SIGTERM), 0, server.log())
        self.assertTrue(bt.process_gone(pid), "FFmpeg outlived the server")
        transcode = bt.read_json(server.folder / "transcode-status.json")
        self.assertEqual((transcode["active"], transcode["lastAttempt"]["detail"]), (0, "The server stopped."))
        self.assertEqual(bt.read_json(server.folder / "activity-status.json")["sessions"], [])


if __name__ == "__main__":
    unittest.main()
