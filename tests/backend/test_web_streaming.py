"""Live transcoding over HTTP on loopback: the status files while a transcode runs, seeking,
the end of a transcode when its viewer leaves, the bound on running transcodes, how the
encoder and the plan are chosen, and what waits for the encoder check. FFmpeg is the real one
behind a stand-in that records calls."""

import io
import json
import os
import re
import shutil
import subprocess
import tempfile
import threading
import unittest
from pathlib import Path
from unittest import mock

import backend_testing as bt

bt.import_backend()
from ondrel_backend.activity import ActivityTracker  # noqa: E402
from ondrel_backend.library.served_files import open_inside  # noqa: E402
from ondrel_backend.web import media, transcoder  # noqa: E402

# The transcode runs freely for one second of film, then at real time: a six-second clip stays
# in flight long enough to be looked at.
CONFIG = {"bindAddress": "127.0.0.1", "transcodeStartupBufferSeconds": 1,
          "streamingLocalQuality": "auto", "streamingRemoteQuality": "auto"}
GATEWAY = {"X-Forwarded-For": "198.51.100.20", "X-Forwarded-Proto": "https"}


def setUpModule():
    bt.isolate_home()


class TranscodeTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        temp = Path(cls.enterClassContext(tempfile.TemporaryDirectory(prefix="ondrel-web-stream-")))
        movies = temp / "movies"
        cls.clips = bt.make_web_clips(movies, seconds=6)
        cls.clips.update(bt.make_clips(movies))  # adds a Matroska clip with two audio tracks
        cls.ffmpeg = bt.FFmpegStandIn(temp)
        cls.enterClassContext(mock.patch.dict(os.environ, {"ONDREL_FFMPEG": str(cls.ffmpeg.path)}))
        folder = bt.make_backend_folder(temp, json.dumps({**CONFIG, "videoFolders": [str(movies)]}))
        cls.web = bt.WebServer(folder)
        cls.addClassCleanup(cls.web.close)
        cls.folder = folder
        cls.ids = cls.web.movie_ids()
        cls.client = cls.web.client()
        cls.client.sign_in("admin", cls.web.first_run_password())

    def open_stream(self, item_id, query="", client=None, headers=None):
        """Starts a transcode request and returns (connection, response) with the headers read."""
        client = client or self.client
        connection = client.connect()
        self.addCleanup(connection.close)
        connection.request("GET", f"/transcode/{item_id}{query}",
                           headers={"Cookie": f"ondrel_session={client.cookie}", **(headers or {})})
        return connection, connection.getresponse()

    def transcode_calls(self):
        return [call for call in self.ffmpeg.calls() if call[-1] == "pipe:1"]

    def latest_pid(self):
        lines = self.ffmpeg.log_path.read_text().splitlines()
        return [json.loads(line)["pid"] for line in lines if json.loads(line)["args"][-1] == "pipe:1"][-1]

    def status(self):
        return (bt.read_json(self.folder / "activity-status.json") or {},
                bt.read_json(self.folder / "transcode-status.json") or {})

    def wait_until_idle(self):
        """Waits until no transcode runs (a status file written before the last one started
        would say so too early) and returns the transcode status as it would be written now."""
        def idle():
            transcode = self.web.server.activity.snapshot()[1]
            return self.web.app.transcoder.active_count() == 0 and transcode["active"] == 0 and transcode

        return bt.wait_until(idle, "no transcode to run")

    def test_status_files_while_a_transcode_runs_and_after_the_viewer_left(self):
        connection, response = self.open_stream(self.ids["Night Train"])
        self.assertEqual((response.status, response.headers["Content-Type"]), (200, "video/mp4"))
        self.assertEqual(response.read(64)[4:8], b"ftyp")
        pid = self.latest_pid()
        args = self.transcode_calls()[-1]
        for option in (["-c:v", "libx264"], ["-pix_fmt", "yuv420p"], ["-c:a", "aac"], ["-f", "mp4"]):
            self.assertIn(option, [args[i:i + 2] for i in range(len(args) - 1)])

        def streaming():
            activity, transcode = self.status()
            sessions = [s for s in activity.get("sessions", []) if s["state"] == "Streaming"]
            return (sessions, transcode) if len(sessions) == 1 and transcode.get("active") == 1 else None

        (session,), transcode = bt.wait_until(streaming, "the status files to show the stream")
        self.assertEqual({key: session[key] for key in ("username", "ip", "role", "remote", "state", "title", "quality")},
                         {"username": "admin", "ip": "127.0.0.1", "role": "admin", "remote": False,
                          "state": "Streaming", "title": "Night Train", "quality": "original"})
        self.assertGreater(session["bytesSent"], 0)
        self.assertEqual(transcode["streams"], [{"title": "Night Train", "quality": "original",
                                                 "bitrate": "8 Mbps", "encoder": "libx264"}])
        self.assertEqual(transcode["quality"], "original")

        connection.close()  # the viewer leaves in the middle
        bt.wait_until(lambda: bt.process_gone(pid), "FFmpeg to end after the viewer left")
        self.wait_until_idle()
        attempt = {"phase": "Finished", "requestedQuality": "auto", "resolvedQuality": "original",
                   "encoder": "libx264", "error": "", "detail": "The viewer left."}
        bt.wait_until(lambda: self.status()[1].get("active") == 0 and self.status()[1].get("lastAttempt") == attempt,
                      f"the status file to show no transcode and the last one as {attempt}")
        bt.wait_until(lambda: all(s["state"] == "Browsing" for s in self.status()[0]["sessions"]),
                      "the session to be browsing again")

    def test_seeking_starts_a_new_transcode_at_that_time(self):
        item_id = self.ids["Night Train"]
        _, first = self.open_stream(item_id, "?start=1")
        first.read(64)
        first_pid = self.latest_pid()
        self.assertIn(["-ss", "1.000"], [self.transcode_calls()[-1][i:i + 2] for i in range(10)])
        # A new position for the same film ends the running transcode.
        _, second = self.open_stream(item_id, "?start=4")
        self.assertEqual(second.status, 200)
        output = second.read()
        bt.wait_until(lambda: bt.process_gone(first_pid), "the first transcode to end")
        path = self.folder.parent / "from-4s.mp4"
        path.write_bytes(output)
        # Only the last two seconds of the clip (10 frames a second) were sent.
        counted = subprocess.run([bt.REAL_FFMPEG, "-hide_banner", "-nostdin", "-i", str(path),
                                  "-map", "0:v", "-c", "copy", "-f", "null", "-"],
                                 capture_output=True, text=True).stderr
        self.assertIn("Video: h264", counted)
        frames = int(re.findall(r"frame=\s*(\d+)", counted)[-1])
        self.assertTrue(15 <= frames <= 25, counted[-400:])
        self.wait_until_idle()

    def test_transcodes_are_bounded(self):
        self.web.app.transcoder.max_jobs = 1
        self.addCleanup(setattr, self.web.app.transcoder, "max_jobs", transcoder.MAX_TRANSCODES)
        other = self.web.client()
        other.sign_in("admin", self.web.first_run_password())
        connection, response = self.open_stream(self.ids["Night Train"])
        self.assertEqual(response.status, 200)
        response.read(64)
        status, headers, _ = other.get(f"/transcode/{self.ids['Night Train']}")
        self.assertEqual((status, headers["Retry-After"]), (503, "10"))
        connection.close()
        self.wait_until_idle()
        _, response = self.open_stream(self.ids["Night Train"], client=other)
        self.assertEqual(response.status, 200)
        response.close()
        self.wait_until_idle()

    def test_remote_viewers_get_medium_and_audio_tracks_are_chosen(self):
        item_id = self.ids["two-audio"]
        page = self.client.get(f"/movie/{item_id}")[2].decode()
        self.assertIn('data-direct=""', page)  # Matroska is not played as a file
        self.assertIn("Commentary", page)
        _, response = self.open_stream(item_id, "?audio=1", headers=GATEWAY)
        self.assertEqual(response.status, 200)
        response.read()
        args = self.transcode_calls()[-1]
        pairs = [args[i:i + 2] for i in range(len(args) - 1)]
        self.assertIn(["-c:v", "copy"], pairs)  # H.264 small enough for medium: only remuxed
        self.assertIn(["-map", "0:a:1?"], pairs)
        attempt = self.wait_until_idle()["lastAttempt"]
        self.assertEqual((attempt["requestedQuality"], attempt["resolvedQuality"], attempt["encoder"]),
                         ("auto", "medium", "Remux (copy)"))

    def test_rapid_seeks_hold_one_slot(self):
        # Two slots: a viewer seeking fast must never take both.
        self.web.app.transcoder.max_jobs = 2
        self.addCleanup(setattr, self.web.app.transcoder, "max_jobs", transcoder.MAX_TRANSCODES)
        item_id = self.ids["Night Train"]
        positions = [0, 1, 2, 3, 4] * 3
        barrier = threading.Barrier(len(positions))
        statuses, connections = [], []
        stderr = self.enterContext(mock.patch("sys.stderr", new_callable=io.StringIO))

        def seek(position):
            connection = self.client.connect()
            connections.append(connection)
            barrier.wait()
            connection.request("GET", f"/transcode/{item_id}?start={position}",
                               headers={"Cookie": f"ondrel_session={self.client.cookie}"})
            statuses.append(connection.getresponse().status)

        seekers = [threading.Thread(target=seek, args=(position,)) for position in positions]
        for thread in seekers:
            thread.start()
        for thread in seekers:
            thread.join()
        self.assertEqual(statuses, [200] * len(positions))
        self.assertLessEqual(self.web.app.transcoder.active_count(), 1)
        # Another viewer still finds a free slot.
        other = self.web.client()
        other.sign_in("admin", self.web.first_run_password())
        connection, response = self.open_stream(item_id, client=other)
        self.assertEqual(response.status, 200)
        for connection in [connection, *connections]:
            connection.close()
        self.wait_until_idle()
        self.assertNotIn("Traceback", stderr.getvalue())

    def test_names_reach_the_log_as_one_line(self):
        forged = self.folder.parent / "movies" / "Night\x1b[2K\rtranscode failed: all (1987).mpg"
        shutil.copy(self.clips["mpeg2"], forged)
        self.addCleanup(forged.unlink)
        from ondrel_backend.library import Scanner
        Scanner(self.folder, log=lambda _: None).scan_once()
        item_id = next(key for title, key in self.web.movie_ids().items() if "\x1b" in title)
        connection, response = self.open_stream(item_id)
        self.assertEqual(response.status, 200)
        connection.close()
        self.wait_until_idle()
        self.assertIn("transcode started: Night\\x1b[2K", "\n".join(self.web.log))
        self.assertEqual([line for line in self.web.log if not line.isprintable()], [])

    def test_a_file_ffmpeg_cannot_read(self):
        broken = self.folder.parent / "movies" / "Broken (1999).mp4"
        broken.write_bytes(b"\0" * 4096)
        self.addCleanup(broken.unlink)
        from ondrel_backend.library import Scanner
        Scanner(self.folder, log=lambda _: None).scan_once()
        item_id = self.web.movie_ids()["Broken"]
        page = self.client.get(f"/movie/{item_id}")[2].decode()
        self.assertIn("cannot be played right now", page)
        self.assertEqual(self.client.get(f"/transcode/{item_id}")[0], 422)


class PlanTest(unittest.TestCase):
    """Which movies play as they are and which are transcoded, and how."""

    def info(self, formats, video, pixel="yuv420p", height=1080, audio=("aac",)):
        return media.MediaInfo(formats=set(formats.split(",")), duration=60.0, video_codec=video,
                               pixel_format=pixel, width=height * 16 // 9, height=height,
                               audio_codecs=list(audio))

    def test_plans(self):
        mp4 = "mov,mp4,m4a,3gp,3g2,mj2"
        cases = [
            # description,              info,                                          quality,   audio, (mode, copy, height)
            ("H.264 MP4",                self.info(mp4, "h264"),                        "original", 0,    ("direct", False, 0)),
            ("4K H.264 MP4, original",   self.info(mp4, "h264", height=2160),           "original", 0,    ("direct", False, 0)),
            ("H.264 MP4, medium",        self.info(mp4, "h264"),                        "medium",   0,    ("transcode", False, 720)),
            ("480p H.264 MP4, low",      self.info(mp4, "h264", height=480),            "low",      0,    ("direct", False, 0)),
            ("second audio track",       self.info(mp4, "h264", audio=("aac", "ac3")),  "original", 1,    ("transcode", True, 0)),
            ("AC-3 audio",               self.info(mp4, "h264", audio=("ac3",)),        "original", 0,    ("transcode", True, 0)),
            ("10-bit H.264",             self.info(mp4, "h264", pixel="yuv420p10le"),   "original", 0,    ("transcode", False, 1080)),
            ("HEVC MP4",                 self.info(mp4, "hevc"),                        "original", 0,    ("transcode", False, 1080)),
            ("H.264 Matroska",           self.info("matroska,webm", "h264"),            "original", 0,    ("transcode", True, 0)),
            ("VP9 WebM",                 self.info("matroska,webm", "vp9", audio=("opus",)), "original", 0, ("direct", False, 0)),
            ("MPEG-2",                   self.info("mpeg", "mpeg2video", audio=("mp2",)), "low",    0,    ("transcode", False, 480)),
        ]
        for description, info, quality, audio, expected in cases:
            with self.subTest(description):
                plan = media.plan_playback(info, quality, audio)
                self.assertEqual((plan.mode, plan.copy_video, plan.height), expected)

    def test_settings(self):
        self.assertEqual([media.resolved_quality(media.requested_quality(config, remote), remote)
                          for config, remote in [({}, False), ({}, True),
                                                 ({"streamingRemoteQuality": "low"}, True),
                                                 ({"streamingLocalQuality": "Medium"}, False)]],
                         ["original", "medium", "low", "original"])
        self.assertEqual([media.startup_buffer_seconds({"transcodeStartupBufferSeconds": value})
                          for value in (30, 240, 0, -5, "60", True, 10_000, None)],
                         [30, 240, 120, 120, 120, 120, 120, 120])


class EncoderTest(unittest.TestCase):
    def test_vaapi_only_when_a_render_device_encodes(self):
        temp = Path(self.enterContext(tempfile.TemporaryDirectory(prefix="ondrel-encoder-")))
        device = temp / "renderD128"
        device.write_bytes(b"")  # not a GPU: FFmpeg's check fails on it
        succeeding = temp / "ffmpeg-ok"
        succeeding.write_text("#!/bin/sh\nexit 0\n")
        succeeding.chmod(0o755)
        cases = [
            ("no render device",         bt.REAL_FFMPEG, str(temp / "none*"),      ("libx264", None)),
            ("device that cannot encode", bt.REAL_FFMPEG, str(temp / "renderD*"),  ("libx264", None)),
            ("device that encodes",      str(succeeding), str(temp / "renderD*"), ("h264_vaapi", str(device))),
        ]
        for description, executable, devices, expected in cases:
            with self.subTest(description):
                self.assertEqual(transcoder.detect_encoder(executable, devices), expected)

    def test_the_encoder_check_holds_up_only_what_needs_the_encoder(self):
        temp = Path(self.enterContext(tempfile.TemporaryDirectory(prefix="ondrel-encoder-")))
        (temp / "renderD128").write_bytes(b"")  # not a GPU: the check fails once it runs
        clip = bt.make_web_clips(temp / "movies")["direct"]
        ffmpeg = bt.FFmpegStandIn(temp)
        self.enterContext(mock.patch.dict(os.environ, {"ONDREL_FFMPEG": str(ffmpeg.path)}))
        # The held check ends when released, not by running out of time.
        self.enterContext(mock.patch.object(transcoder, "ENCODER_CHECK_TIMEOUT_SECONDS",
                                            2 * bt.HANG_GUARD_SECONDS))
        activity = ActivityTracker(temp)
        manager = transcoder.Transcoder(activity, devices=str(temp / "renderD*"))
        self.addCleanup(manager.stop_all)
        ffmpeg.hold("h264_vaapi")
        self.addCleanup(ffmpeg.release)
        # Two transcodes needing the encoder: the second waits for the first one's check.
        encoders = []
        checks = [threading.Thread(target=lambda: encoders.append(manager.encoder()), daemon=True)
                  for _ in range(2)]
        checks[0].start()
        ffmpeg.wait_until_held()
        checks[1].start()

        # A remux, the count and stopping, all while the check is held. The wait is bounded by
        # half the stand-in's own hold, so that a hold running out cannot let them through.
        seen, done = {}, threading.Event()

        def remux_count_and_stop():
            try:
                with open_inside(clip, [temp / "movies"]) as opened:
                    manager.start(session_id="s", source=opened, title="Harbour Lights",
                                  plan=media.Plan("transcode", "original", copy_video=True),
                                  requested_quality="original", start=0, audio_index=0,
                                  buffer_seconds=1)
                seen["running"] = manager.active_count()
                manager.stop_all()
                seen["after stop"] = manager.active_count()
            finally:
                done.set()

        threading.Thread(target=remux_count_and_stop, daemon=True).start()
        self.assertTrue(done.wait(bt.HANG_GUARD_SECONDS / 2), "waited for the encoder check")
        self.assertEqual(seen, {"running": 1, "after stop": 0})
        ended = activity.snapshot()[1]["lastAttempt"]
        self.assertEqual((ended["encoder"], ended["detail"]), ("Remux (copy)", "The server stopped."))
        self.assertEqual(encoders, [])

        ffmpeg.release()
        for check in checks:
            check.join(bt.HANG_GUARD_SECONDS)
        self.assertEqual(encoders, [("libx264", None)] * 2)
        self.assertEqual(len([call for call in ffmpeg.calls() if "h264_vaapi" in call]), 1)

    def test_encoder_arguments(self):
        plan = media.Plan("transcode", "medium", copy_video=False, height=720)
        software = transcoder.ffmpeg_arguments("/m/a.mkv", plan, 12.5, 0)
        vaapi = transcoder.ffmpeg_arguments("/m/a.mkv", plan, 0, 2, "h264_vaapi", "/dev/dri/renderD128")
        self.assertEqual(software[software.index("-ss") + 1], "12.500")
        self.assertLess(software.index("-ss"), software.index("-i"))
        self.assertEqual(software[software.index("-i") + 1], "file:/m/a.mkv")
        self.assertEqual(software[software.index("-pix_fmt") + 1], "yuv420p")
        self.assertIn("libx264", software)
        self.assertNotIn("-ss", vaapi)
        self.assertEqual(vaapi[vaapi.index("-vaapi_device") + 1], "/dev/dri/renderD128")
        self.assertIn("h264_vaapi", vaapi)
        self.assertIn("hwupload", vaapi[vaapi.index("-vf") + 1])
        self.assertIn("0:a:2?", vaapi)
        for args in (software, vaapi):
            self.assertEqual(args[args.index("-c:a") + 1], "aac")
            self.assertEqual(args[-1], "pipe:1")


if __name__ == "__main__":
    unittest.main()
