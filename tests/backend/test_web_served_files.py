"""What the server hands out when a movie folder changes after it was scanned: a film, a folder
or a poster replaced by a symbolic link to the owner's private files, or by a named pipe, is
never served, streamed, transcoded, described or made into a poster; a link to another film
inside the folder still plays, as the scanner allows such links."""

import json
import os
import shutil
import tempfile
import unittest
from concurrent.futures import ThreadPoolExecutor
from pathlib import Path

import backend_testing as bt

bt.import_backend()
from ondrel_backend.library.ffmpeg import FFmpeg  # noqa: E402
from ondrel_backend.library.describe import describe_movie  # noqa: E402
from ondrel_backend.library.posters import poster_file  # noqa: E402
from ondrel_backend.library.served_files import NotServable  # noqa: E402

SECRET = b'{"sessionKey": "the owner\'s secret"}'


def setUpModule():
    global CLIPS
    CLIPS = bt.clips_for_module()


class SwappedFilesTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        temp = Path(cls.enterClassContext(tempfile.TemporaryDirectory(prefix="ondrel-web-swap-")))
        cls.movies, cls.private, cls.external = temp / "movies", temp / "private", temp / "external"
        for folder in (cls.movies / "Sub", cls.private / "Sub", cls.external):
            folder.mkdir(parents=True)
        shutil.copy(CLIPS["plain"], cls.movies / "Swapped (2001).mp4")
        shutil.copy(CLIPS["plain"], cls.movies / "Sub" / "Nested (2002).mp4")
        shutil.copy(CLIPS["two-audio"], cls.movies / "Other (2003).mkv")
        shutil.copy(CLIPS["plain"], cls.external / "Trip (2019).mp4")
        (cls.private / "fassino-secrets.json").write_bytes(SECRET)
        (cls.private / "Sub" / "Nested (2002).mp4").write_bytes(SECRET)
        (cls.private / "photo.jpg").write_bytes(SECRET)
        config = {"bindAddress": "127.0.0.1", "videoFolders": [str(cls.movies)],
                  "externalFolder": str(cls.external)}
        cls.folder = bt.make_backend_folder(temp, json.dumps(config))
        cls.web = bt.WebServer(cls.folder)
        cls.addClassCleanup(cls.web.close)
        cls.ids = cls.web.movie_ids()
        cls.client = cls.web.client()
        cls.client.sign_in("admin", cls.web.first_run_password())

    def swap(self, path, make):
        """Replaces `path` by what `make(path)` puts there, until the end of the test."""
        kept = path.with_name(path.name + ".kept")
        os.rename(path, kept)
        make(path)

        def restore():
            if path.is_dir() and not path.is_symlink():
                shutil.rmtree(path)
            else:
                path.unlink()
            os.rename(kept, path)

        self.addCleanup(restore)

    def assert_nothing_private(self, path, status=404):
        got, _, body = self.client.get(path, headers={"Range": "bytes=0-99"})
        self.assertEqual(got, status)
        self.assertNotIn(b"secret", body)

    def test_swapped_films_are_not_served(self):
        secrets_file = self.private / "fassino-secrets.json"
        cases = [
            # description,                          title,     swapped path,                           replacement
            ("link to a private file",              "Swapped", self.movies / "Swapped (2001).mp4",     lambda p: p.symlink_to(secrets_file)),
            ("link to the server's own secrets",    "Swapped", self.movies / "Swapped (2001).mp4",
             lambda p: p.symlink_to(self.folder / "fassino-secrets.json")),
            ("folder on the way made a link",       "Nested",  self.movies / "Sub",                    lambda p: p.symlink_to(self.private / "Sub")),
            ("named pipe",                          "Swapped", self.movies / "Swapped (2001).mp4",     os.mkfifo),
            ("folder",                              "Swapped", self.movies / "Swapped (2001).mp4",     os.mkdir),
        ]
        self.assertTrue((self.folder / "fassino-secrets.json").exists())
        for description, title, path, replacement in cases:
            with self.subTest(description):
                self.swap(path, replacement)
                try:
                    self.assert_nothing_private(f"/stream/{self.ids[title]}")
                    self.assert_nothing_private(f"/transcode/{self.ids[title]}")
                    page = self.client.get(f"/movie/{self.ids[title]}")[2].decode()
                    self.assertIn("cannot be played right now", page)
                finally:
                    self.doCleanups()

    def test_a_link_to_another_film_inside_the_folder_plays(self):
        self.swap(self.movies / "Swapped (2001).mp4", lambda p: p.symlink_to("Sub/Nested (2002).mp4"))
        status, _, body = self.client.get(f"/stream/{self.ids['Swapped']}", headers={"Range": "bytes=0-99"})
        self.assertEqual((status, body), (206, CLIPS["plain"].read_bytes()[:100]))

    def test_a_swapped_external_video_is_not_served(self):
        catalog = self.web.app.external.items(refresh=True)
        item_id = catalog[0]["id"]
        self.assertEqual(self.client.get(f"/stream/{item_id}", headers={"Range": "bytes=0-9"})[0], 206)
        self.swap(self.external / "Trip (2019).mp4", lambda p: p.symlink_to(self.private / "fassino-secrets.json"))
        self.assert_nothing_private(f"/stream/{item_id}")

    def test_a_swapped_poster_is_not_served(self):
        movie_id = self.ids["Swapped"]
        self.assertEqual(self.client.get(f"/poster/{movie_id}")[0], 200)
        self.swap(poster_file(self.folder, movie_id), lambda p: p.symlink_to(self.private / "photo.jpg"))
        self.assert_nothing_private(f"/poster/{movie_id}")

    def test_a_file_outside_the_folders_is_neither_described_nor_made_a_poster(self):
        photo = self.private / "owner.jpg"
        bt.subprocess.run([bt.REAL_FFMPEG, "-hide_banner", "-nostdin", "-loglevel", "error", "-y",
                           "-f", "lavfi", "-i", "testsrc=size=64x48:duration=1", "-frames:v", "1", str(photo)],
                          check=True, timeout=bt.HANG_GUARD_SECONDS)
        link = self.movies / "Holiday (2010).mp4"
        link.symlink_to(photo)
        self.addCleanup(link.unlink)
        description = describe_movie(FFmpeg(bt.REAL_FFMPEG), self.folder, "f" * 32, link)
        self.assertIsInstance(description.poster_problem, NotServable)
        self.assertEqual((description.probe.duration, description.probe.has_video), (None, False))
        self.assertFalse(poster_file(self.folder, "f" * 32).exists())

    def test_a_film_swapped_while_ffmpeg_reads_it_is_neither_described_nor_made_a_poster(self):
        home_video = self.private / "home-video.mkv"
        shutil.copy(CLIPS["two-audio"], home_video)
        self.addCleanup(home_video.unlink)
        film = self.movies / "Other (2003).mkv"
        stand_in = bt.FFmpegStandIn(self.enterContext(tempfile.TemporaryDirectory(prefix="ondrel-swap-ffmpeg-")))
        self.addCleanup(stand_in.release)
        stand_in.hold()
        with ThreadPoolExecutor(1) as pool:
            described = pool.submit(describe_movie, FFmpeg(str(stand_in.path)), self.folder, "e" * 32, film)
            stand_in.wait_until_held()  # the film was checked; FFmpeg has not opened it yet
            self.swap(film, lambda p: p.symlink_to(home_video))
            stand_in.release()
            description = described.result(timeout=bt.HANG_GUARD_SECONDS)
        self.assertEqual(len(stand_in.calls()), 1)
        self.assertIsInstance(description.poster_problem, NotServable)
        self.assertEqual((description.probe.duration, description.probe.has_video, description.probe.audio_tracks),
                         (None, False, []))
        self.assertFalse(poster_file(self.folder, "e" * 32).exists())


if __name__ == "__main__":
    unittest.main()
