"""server.py as a real child process on port 8000 and its files across restarts: a signed-out
session stays signed out, a damaged file it finds is logged and reported to the app, and what
interrupted writes left behind is cleared at start."""

import json
import os
import tempfile
import time
import unittest

import backend_testing as bt

HOST = "127.0.0.1"


def setUpModule():
    bt.isolate_home()


class ServerStoreTestCase(unittest.TestCase):
    def setUp(self):
        bt.require_free_port(HOST)
        self.folder = self.new_backend_folder()

    def new_backend_folder(self):
        temp = self.enterContext(tempfile.TemporaryDirectory(prefix="ondrel-server-store-"))
        return bt.make_backend_folder(temp, json.dumps({"bindAddress": HOST}))

    def start_server(self):
        server = bt.ServerProcess(self.folder).start()
        self.addCleanup(server.kill)
        server.wait_until_listening(HOST)
        return server

    def stop_server(self, server):
        self.assertEqual(server.stop(), 0, server.log())

    def first_run_password(self):
        # Written just after the server starts listening.
        path = self.folder / "FIRST-RUN-PASSWORD.txt"
        bt.wait_until(path.exists, "the first-run password")
        return path.read_text().splitlines()[0]


class SignOutTest(ServerStoreTestCase):
    def test_a_signed_out_session_stays_out_after_a_restart(self):
        server = self.start_server()
        leaving, staying = bt.WebClient(bt.PORT), bt.WebClient(bt.PORT)
        for client in (leaving, staying):
            client.sign_in("admin", self.first_run_password())
        copy = bt.WebClient(bt.PORT)
        copy.cookie = leaving.cookie
        self.assertEqual(leaving.post_form("/logout", {})[0], 303)
        self.assertEqual(copy.get("/")[0], 302)
        self.stop_server(server)

        self.start_server()
        self.assertEqual(copy.get("/")[0], 302, "a signed-out session came back with the restart")
        self.assertEqual(staying.get("/")[0], 200)


class DamagedFileTest(ServerStoreTestCase):
    def test_a_damaged_file_found_by_the_server_is_logged_and_reported(self):
        cases = [
            # file, damaged content; the server reads both before or at the first sign-in
            ("fassino-auth.json", b'{"viewers": [{"username": "bob"'),
            ("fassino-secrets.json", b'{"duckDNSToken": "0123-token", "sessionKey": '),
        ]
        for name, damaged in cases:
            with self.subTest(name):
                self.folder = self.new_backend_folder()
                (self.folder / name).write_bytes(damaged)
                server = self.start_server()
                bt.WebClient(bt.PORT).sign_in("admin", self.first_run_password())
                self.stop_server(server)

                note = f"{name} was damaged and was moved aside to {name}.damaged-"
                self.assertIn(note, server.log())
                moved = list(self.folder.glob(f"{name}.damaged-*"))
                self.assertEqual([path.read_bytes() for path in moved], [damaged])
                # The next command tells the app, once.
                reply = json.loads(bt.run_manager(self.folder, {"command": "list-viewers"}).stdout)
                self.assertIs(reply["ok"], True)
                self.assertIn(note, reply.get("message", ""))
                self.assertEqual([text[:len(note)] for text in reply.get("notes", [])], [note])
                reply = json.loads(bt.run_manager(self.folder, {"command": "list-viewers"}).stdout)
                self.assertNotIn("notes", reply)


class TemporaryFilesTest(ServerStoreTestCase):
    def test_leftovers_of_interrupted_writes_are_removed_at_start(self):
        hour = 3600
        cases = [
            # folder, name, age in seconds, removed at start
            (".", ".fassino-auth.json.k2x_9abc.tmp", 2 * hour, True),
            ("cache", ".library.json.0a1b2c3d.tmp", 30 * hour, True),
            ("cache", ".scan-status.json.zz99yy88.tmp", 60, False),    # may be a write in progress
            (".", "notes.tmp", 2 * hour, False),                        # not the backend's pattern
            ("cache", ".library.json.tmp", 2 * hour, False),
            ("cache/artwork", ".library.json.0a1b2c3d.tmp", 2 * hour, False),  # only the two folders
        ]
        now = time.time()
        for place, name, age, _ in cases:
            path = self.folder / place / name
            path.parent.mkdir(parents=True, exist_ok=True)
            path.write_bytes(b"{")
            os.utime(path, (now - age, now - age))

        server = self.start_server()
        for place, name, age, removed in cases:
            with self.subTest(place=place, name=name):
                self.assertEqual((self.folder / place / name).exists(), not removed)
        self.stop_server(server)
        self.assertIn("removed 1 temporary file left by interrupted writes in backend", server.log())
        self.assertIn("removed 1 temporary file left by interrupted writes in cache", server.log())


if __name__ == "__main__":
    unittest.main()
