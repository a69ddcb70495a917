"""The backend's shared files under concurrent writers: two real processes, each with several
threads, changing the same file; readers racing over a damaged file; and the bounded list of
signed-out sessions."""

import json
import subprocess
import tempfile
import threading
import time
import unittest
from pathlib import Path
from unittest import mock

import backend_testing as bt

bt.import_backend()
from ondrel_backend import accounts, secrets  # noqa: E402

PROCESSES = 2
THREADS = 3

# Each child runs `change(name)` for its own distinct names, from THREADS threads at once, after
# both children are ready.
_WRITER = """\
import sys, threading, time
sys.path.insert(0, {folder!r})
from pathlib import Path
from ondrel_backend import accounts, secrets, store, user_state
folder = Path({folder!r})
def change(name):
    {change}
print("ready", flush=True)
sys.stdin.read(1)
def work(thread):
    for number in range({count}):
        change(f"{tag}-{{thread}}-{{number}}")
threads = [threading.Thread(target=work, args=(thread,)) for thread in range({threads})]
for thread in threads:
    thread.start()
for thread in threads:
    thread.join()
"""


def setUpModule():
    bt.isolate_home()


class StoreTestCase(unittest.TestCase):
    def setUp(self):
        temp = self.enterContext(tempfile.TemporaryDirectory(prefix="ondrel-store-"))
        self.folder = bt.make_backend_folder(temp)


class ConcurrentWritersTest(StoreTestCase):
    def run_writers(self, change, count):
        """Runs the writers of PROCESSES children together; returns the names they wrote."""
        children = []
        for process in range(PROCESSES):
            script = _WRITER.format(folder=str(self.folder), change=change, count=count,
                                    tag=f"p{process}", threads=THREADS)
            child = subprocess.Popen([bt.PYTHON, "-c", script], stdin=subprocess.PIPE,
                                     stdout=subprocess.PIPE, stderr=subprocess.PIPE)
            self.addCleanup(child.kill)
            children.append(child)
        for child in children:
            if child.stdout.readline() != b"ready\n":
                self.fail(child.communicate(timeout=bt.HANG_GUARD_SECONDS)[1].decode())
        for child in children:
            child.stdin.write(b"g")
            child.stdin.flush()
        for child in children:
            _, errors = child.communicate(timeout=bt.HANG_GUARD_SECONDS)
            self.assertEqual(child.returncode, 0, errors.decode())
        return {f"p{process}-{thread}-{number}" for process in range(PROCESSES)
                for thread in range(THREADS) for number in range(count)}

    def read(self, name):
        return json.loads((self.folder / name).read_text(encoding="utf-8"))

    def test_no_update_is_lost(self):
        cases = [
            # file, change(name), updates per thread, the names found in the file afterwards
            ("fassino-secrets.json", "secrets.update(folder, None, **{name: 1})", 15,
             lambda: set(self.read("fassino-secrets.json"))),
            ("session-revocations.json", "accounts.revoke_sessions(folder, name)", 15,
             lambda: set(self.read("session-revocations.json")["users"])),
            ("session-revocations.json (signed out)",
             "accounts.end_session(folder, 'bob', name, time.time(), time.time() + 3600)", 15,
             lambda: set(self.read("session-revocations.json")["sessions"])),
            ("web-user-state.json", "user_state.save_progress(folder, 'bob', name, 5.0)", 15,
             lambda: set(self.read("web-user-state.json")["bob"]["progress"])),
            ("fassino-auth.json", "accounts.add_or_update_viewer(folder, name, 'a viewer password')", 2,
             lambda: {viewer.username for viewer in accounts.list_viewers(self.folder)}),
            ("pending-notes.json", "store.tell_owner(None, folder, name)", 3,
             lambda: set(self.read("pending-notes.json")["notes"])),
        ]
        for description, change, count, found in cases:
            with self.subTest(description):
                written = self.run_writers(change, count)
                self.assertEqual(found(), written)


class DamagedFileTest(StoreTestCase):
    def test_readers_racing_over_a_damaged_file_move_it_aside_once(self):
        damaged = b'{"duckDNSToken": "abc", '
        (self.folder / "fassino-secrets.json").write_bytes(damaged)
        barrier = threading.Barrier(8)
        keys, errors = [], []

        def first_request():
            try:
                barrier.wait(timeout=bt.HANG_GUARD_SECONDS)
                keys.append(secrets.session_key(self.folder))
            except Exception as error:  # reported below
                errors.append(error)

        threads = [threading.Thread(target=first_request) for _ in range(8)]
        for thread in threads:
            thread.start()
        for thread in threads:
            thread.join(bt.HANG_GUARD_SECONDS)
        self.assertEqual(errors, [])
        self.assertEqual(len(set(keys)), 1)
        self.assertEqual(secrets.session_key(self.folder), keys[0])
        moved = list(self.folder.glob("fassino-secrets.json.damaged-*"))
        self.assertEqual([path.read_bytes() for path in moved], [damaged])


class SignedOutSessionsTest(StoreTestCase):
    def test_signed_out_sessions_are_bounded_and_stay_signed_out(self):
        self.enterContext(mock.patch.object(accounts, "MAX_SIGNED_OUT_SESSIONS", 3))
        now = time.time()
        later = now + 3600
        accounts.end_session(self.folder, "carol", "expired", now - 7200, now - 3600)
        signed_out = [("bob", f"bob-{n}", now - 100 + n) for n in range(5)] + [("carol", "carol-1", now - 50)]
        for username, session_id, issued in signed_out:
            accounts.end_session(self.folder, username, session_id, issued, later)

        stored = json.loads((self.folder / "session-revocations.json").read_text())
        self.assertLessEqual(len(stored["sessions"]), 3)
        self.assertNotIn("expired", stored["sessions"])
        cases = [
            # user, session id, issued, ended
            *[(username, session_id, issued, True) for username, session_id, issued in signed_out],
            ("bob", "bob-still-in", now - 10, False),
            ("carol", "carol-still-in", now - 200, False),
        ]
        for username, session_id, issued, ended in cases:
            with self.subTest(session_id):
                self.assertEqual(accounts.session_ended(self.folder, username, session_id, issued), ended)

    def test_revocations_of_the_previous_format_still_count(self):
        (self.folder / "session-revocations.json").write_text(json.dumps({"bob": 1000.0}))
        self.assertEqual(accounts.sessions_valid_after(self.folder, "Bob"), 1000.0)
        accounts.end_session(self.folder, "carol", "c1", 2000.0, time.time() + 60)
        stored = json.loads((self.folder / "session-revocations.json").read_text())
        self.assertEqual(stored["users"], {"bob": 1000.0})
        self.assertEqual(list(self.folder.glob("session-revocations.json.damaged-*")), [])


if __name__ == "__main__":
    unittest.main()
