"""Accounts: the administrator password, viewers, the first-run password, watch progress,
sessions and maintenance mode, driven through the real backend_manager.py child."""

import importlib
import json
import stat
import sys
import tempfile
import time
import unicodedata
import unittest
from pathlib import Path

import backend_testing as bt

accounts = None  # ondrel_backend.accounts, imported from a private copy in setUpModule


def setUpModule():
    global accounts
    home = bt.isolate_home()
    # Imported from a copy so that no bytecode lands in the source tree; every function used
    # takes the folder it works on, so one import serves the per-test folders.
    library = bt.make_backend_folder(home / "library")
    sys.path.insert(0, str(library))
    unittest.addModuleCleanup(sys.path.remove, str(library))
    accounts = importlib.import_module("ondrel_backend.accounts")


ADMIN_PASSWORD = "Crème brûlée 🍮 pour deux"  # 12+ characters, with accents and an emoji
VIEWER_PASSWORDS = ["carol's first ☕ password", " spaced guest password ", "carol's second one",
                    "guest-reset-Ωmega"]


def mode_of(path):
    return stat.S_IMODE(Path(path).stat().st_mode)


class AccountsTestCase(unittest.TestCase):
    def setUp(self):
        temp = self.enterContext(tempfile.TemporaryDirectory(prefix="ondrel-accounts-"))
        self.folder = bt.make_backend_folder(temp)
        self.outputs = []

    def run_command(self, request):
        result = bt.run_manager(self.folder, request)
        self.outputs += [result.stdout, result.stderr]
        self.assertEqual(result.returncode, 0, result.stderr)
        reply = json.loads(result.stdout)
        self.assertIsInstance(reply, dict)
        return reply

    def succeed(self, request):
        reply = self.run_command(request)
        self.assertIs(reply.get("ok"), True, reply)
        return reply

    def viewers(self):
        reply = self.succeed({"command": "list-viewers"})
        return [(user["username"], user["readOnly"]) for user in reply["users"]]

    def read_json(self, name):
        return json.loads((self.folder / name).read_text(encoding="utf-8"))

    def data_files(self):
        """The files the backend wrote beside its sources, by name (lock files hold nothing)."""
        return {path.name: path.read_bytes() for path in self.folder.iterdir()
                if path.is_file() and path.suffix not in (".py", ".lock")}

    def assert_never_in_clear(self, passwords):
        """No form of any password is in a reply, on stderr or in any file of the folder."""
        forms = set()
        for password in passwords:
            for text in {password, unicodedata.normalize("NFC", password),
                         unicodedata.normalize("NFD", password)}:
                forms.add(text.encode("utf-8"))
                forms.add(json.dumps(text)[1:-1].encode("ascii"))  # as escaped in JSON
        files = [path for path in self.folder.rglob("*") if path.is_file()]
        for form in forms:
            for output in self.outputs:
                self.assertNotIn(form, output)
            for path in files:
                self.assertNotIn(form, path.read_bytes(), path)


class CommandTest(AccountsTestCase):
    def test_bad_requests_are_refused_and_change_nothing(self):
        self.succeed({"command": "set-admin-password", "password": ADMIN_PASSWORD,
                      "confirmPassword": ADMIN_PASSWORD})
        self.succeed({"command": "add-viewer", "username": "bob", "password": VIEWER_PASSWORDS[0],
                      "readOnly": False})
        (self.folder / "web-user-state.json").write_text('{"bob": {"progress": {"m1": 12.5}}}')
        self.succeed({"command": "set-maintenance", "enabled": False})
        before = self.data_files()

        any_error = None
        rule = accounts.USERNAME_RULE
        cases = [
            # command, payload, error
            ("set-admin-password", {"confirmPassword": "123456789012"}, any_error),
            ("set-admin-password", {"password": 123456789012, "confirmPassword": "123456789012"}, any_error),
            ("set-admin-password", {"password": "123456789012"}, any_error),
            ("set-admin-password", {"password": "", "confirmPassword": ""}, any_error),
            ("set-admin-password", {"password": "123456789012", "confirmPassword": "123456789013"},
             "Passwords do not match."),
            ("set-admin-password", {"password": "short", "confirmPassword": "other"},
             "Passwords do not match."),
            ("set-admin-password", {"password": "12345678901", "confirmPassword": "12345678901"},
             "Use at least 12 characters for the admin password."),
            ("set-admin-password", {"password": "🍮" * 129, "confirmPassword": "🍮" * 129},
             "Use at most 128 characters for the admin password."),
            ("add-viewer", {"password": "pw", "readOnly": False}, any_error),
            ("add-viewer", {"username": 7, "password": "pw", "readOnly": False}, any_error),
            ("add-viewer", {"username": "", "password": "pw", "readOnly": False}, any_error),
            ("add-viewer", {"username": "   ", "password": "pw", "readOnly": False}, rule),
            ("add-viewer", {"username": "a/b", "password": "pw", "readOnly": False}, rule),
            ("add-viewer", {"username": "../bob", "password": "pw", "readOnly": False}, rule),
            ("add-viewer", {"username": "b\u00f3b", "password": "pw", "readOnly": False}, rule),
            ("add-viewer", {"username": "x" * 65, "password": "pw", "readOnly": False}, rule),
            ("add-viewer", {"username": "Admin", "password": "pw", "readOnly": False},
             "“admin” is reserved for the administrator."),
            ("add-viewer", {"username": "bob", "password": "", "readOnly": False}, any_error),
            # Viewers' passwords have the administrator's limits; the longest still fits the form.
            ("add-viewer", {"username": "bob", "password": "elevenchars", "readOnly": False},
             "Use at least 12 characters for a viewer's password."),
            ("add-viewer", {"username": "dan", "password": "x" * 10_000, "readOnly": False},
             "Use at most 128 characters for a viewer's password."),
            ("add-viewer", {"username": "dan", "password": "é" * 129, "readOnly": False},
             "Use at most 128 characters for a viewer's password."),
            ("add-viewer", {"username": "bob", "readOnly": False}, any_error),
            ("add-viewer", {"username": "bob", "password": "pw", "readOnly": "true"}, any_error),
            ("add-viewer", {"username": "bob", "password": "pw"}, any_error),
            ("add-viewer", {"username": "dan", "password": "bad \ud800 text", "readOnly": False}, any_error),
            ("reset-viewer-password", {"username": "carol", "password": "pw"},
             "There is no viewer named “carol”."),
            ("reset-viewer-password", {"username": "admin", "password": "pw"}, any_error),
            ("reset-viewer-password", {"username": "bob", "password": ""}, any_error),
            ("reset-viewer-password", {"username": "bob"}, any_error),
            ("reset-viewer-password", {"username": "bob", "password": "short"},
             "Use at least 12 characters for a viewer's password."),
            ("reset-viewer-password", {"username": "bob", "password": "p" * 129},
             "Use at most 128 characters for a viewer's password."),
            ("remove-viewer", {"username": "carol"}, "There is no viewer named “carol”."),
            ("remove-viewer", {"username": "admin"}, any_error),
            ("remove-viewer", {"username": None}, any_error),
            ("clear-user-progress", {"username": "carol"}, "There is no user named “carol”."),
            ("clear-user-progress", {}, any_error),
            ("revoke-user-sessions", {"username": "carol"}, "There is no user named “carol”."),
            ("revoke-user-sessions", {"username": ["bob"]}, any_error),
            ("set-maintenance", {}, any_error),
            ("set-maintenance", {"enabled": "yes"}, any_error),
            ("set-maintenance", {"enabled": 1}, any_error),
        ]
        for name, payload, error in cases:
            with self.subTest(name, payload=payload):
                reply = self.run_command({"command": name, **payload})
                self.assertIs(reply.get("ok"), False, reply)
                self.assertIsInstance(reply.get("error"), str)
                self.assertTrue(reply["error"].strip())
                if error is not None:
                    self.assertEqual(reply["error"], error)
        self.assertEqual(self.data_files(), before)

    def test_viewer_lifecycle(self):
        first, guest, second, reset = VIEWER_PASSWORDS
        steps = [
            # request, message, viewers afterwards
            ({"command": "add-viewer", "username": "  carol ", "password": first, "readOnly": False},
             "Viewer “carol” added.", [("carol", False)]),
            ({"command": "add-viewer", "username": "guest.1", "password": guest, "readOnly": True},
             "Read-only guest “guest.1” added.", [("carol", False), ("guest.1", True)]),
            ({"command": "add-viewer", "username": "CAROL", "password": second, "readOnly": True},
             "Viewer “carol” updated; they must sign in again.", [("carol", True), ("guest.1", True)]),
            ({"command": "reset-viewer-password", "username": "guest.1", "password": reset},
             "Password of “guest.1” updated; they must sign in again.", [("carol", True), ("guest.1", True)]),
            ({"command": "remove-viewer", "username": "Carol"},
             "Viewer “carol” removed.", [("guest.1", True)]),
        ]
        for request, message, viewers in steps:
            with self.subTest(request["command"], username=request["username"]):
                self.assertEqual(self.succeed(request).get("message"), message)
                self.assertEqual(self.viewers(), viewers)

        checks = [
            # user name, password, account or None
            ("guest.1", reset, accounts.Account("guest.1", False, True)),
            ("GUEST.1", reset, accounts.Account("guest.1", False, True)),
            ("guest.1", guest, None),              # the password before the reset
            ("guest.1", guest.strip(), None),      # spaces are part of a password
            ("carol", second, None),               # removed
        ]
        for username, password, expected in checks:
            with self.subTest("verify", username=username):
                self.assertEqual(accounts.verify_password(self.folder, username, password), expected)

        # Updating, resetting and removing each ended the sessions issued so far.
        for username in ["carol", "guest.1"]:
            self.assertGreater(accounts.sessions_valid_after(self.folder, username), 0)
        self.assertEqual(mode_of(self.folder / "fassino-auth.json"), 0o600)
        self.assertEqual(mode_of(self.folder / "session-revocations.json"), 0o600)
        self.assert_never_in_clear(VIEWER_PASSWORDS)

    def test_admin_password_replaces_the_first_run_password(self):
        path = accounts.ensure_first_run_password(self.folder)
        self.assertEqual(path, self.folder / "FIRST-RUN-PASSWORD.txt")
        self.assertEqual(mode_of(path), 0o600)
        first_run = path.read_text(encoding="utf-8").strip()
        self.assertGreaterEqual(len(first_run), 16)
        self.assertEqual(accounts.ensure_first_run_password(self.folder), path)
        self.assertEqual(path.read_text(encoding="utf-8").strip(), first_run)

        admin = accounts.Account("admin", True, False)
        self.assertEqual(accounts.verify_password(self.folder, "admin", first_run), admin)
        self.assertIsNone(accounts.verify_password(self.folder, "admin", first_run + "x"))
        self.assertIsNone(accounts.verify_password(self.folder, "admin", ""))
        self.assertFalse(accounts.admin_configured(self.folder))

        # The app compares canonically equivalent texts as equal, so the backend does too.
        confirmation = unicodedata.normalize("NFD", ADMIN_PASSWORD)
        self.assertNotEqual(confirmation, ADMIN_PASSWORD)
        started = time.time()
        reply = self.succeed({"command": "set-admin-password", "password": ADMIN_PASSWORD,
                              "confirmPassword": confirmation})
        self.assertEqual(reply.get("message"), "Admin password saved.")
        self.assertLessEqual(started, accounts.sessions_valid_after(self.folder, "admin"))

        self.assertFalse(path.exists())
        self.assertTrue(accounts.admin_configured(self.folder))
        self.assertEqual(mode_of(self.folder / "fassino-auth.json"), 0o600)
        self.assertEqual(accounts.verify_password(self.folder, "Admin", confirmation), admin)
        self.assertIsNone(accounts.verify_password(self.folder, "admin", first_run))
        self.assertIsNone(accounts.ensure_first_run_password(self.folder))
        self.assertFalse(path.exists())
        self.assertEqual(self.viewers(), [])
        self.assert_never_in_clear([ADMIN_PASSWORD])

    def test_progress_sessions_and_maintenance(self):
        self.succeed({"command": "add-viewer", "username": "bob", "password": VIEWER_PASSWORDS[0],
                      "readOnly": False})
        state_path = self.folder / "web-user-state.json"
        state_path.write_text(json.dumps({
            "bob": {"progress": {"m1": 30.0}, "preferences": {"subtitles": True}},
            "admin": {"progress": {"m2": 5.0}},
        }))

        steps = [
            # request, message, user state afterwards
            ({"command": "clear-user-progress", "username": "BOB"}, "Watch progress of “bob” cleared.",
             {"bob": {"preferences": {"subtitles": True}}, "admin": {"progress": {"m2": 5.0}}}),
            ({"command": "clear-user-progress", "username": "bob"}, "“bob” had no watch progress to clear.",
             {"bob": {"preferences": {"subtitles": True}}, "admin": {"progress": {"m2": 5.0}}}),
            ({"command": "clear-user-progress", "username": "admin"}, "Watch progress of “admin” cleared.",
             {"bob": {"preferences": {"subtitles": True}}, "admin": {}}),
            ({"command": "remove-viewer", "username": "bob"}, "Viewer “bob” removed.", {"admin": {}}),
        ]
        for request, message, state in steps:
            with self.subTest(request["command"], username=request["username"]):
                self.assertEqual(self.succeed(request).get("message"), message)
                self.assertEqual(self.read_json("web-user-state.json"), state)
        self.assertEqual(mode_of(state_path), 0o600)

        self.assertEqual(accounts.sessions_valid_after(self.folder, "admin"), 0.0)
        started = time.time()
        reply = self.succeed({"command": "revoke-user-sessions", "username": "ADMIN"})
        self.assertEqual(reply.get("message"), "“admin” was signed out on every device.")
        revoked = accounts.sessions_valid_after(self.folder, "admin")
        self.assertLessEqual(started, revoked)
        self.assertLessEqual(revoked, time.time())

        maintenance = [
            # enabled, message, "since" moves
            (True, "Maintenance mode is on: viewers see a maintenance notice.", True),
            (True, "Maintenance mode is on: viewers see a maintenance notice.", False),
            (False, "Maintenance mode is off.", True),
        ]
        since = None
        for enabled, message, moves in maintenance:
            with self.subTest("set-maintenance", enabled=enabled):
                reply = self.succeed({"command": "set-maintenance", "enabled": enabled})
                self.assertEqual(reply.get("message"), message)
                stored = self.read_json("maintenance.json")
                self.assertEqual(stored["enabled"], enabled)
                self.assertEqual(stored["since"] != since, moves)
                self.assertEqual(accounts.maintenance_enabled(self.folder), enabled)
                since = stored["since"]


class DamagedStoreTest(AccountsTestCase):
    def test_damaged_account_file_is_moved_aside_and_reported(self):
        record = {"algorithm": "pbkdf2_sha256", "iterations": 600000,
                  "salt": "AAAAAAAAAAAAAAAAAAAAAA==", "hash": "A" * 43 + "="}
        cases = [
            ("not JSON", b"{\"viewers\": ["),
            ("not UTF-8", b"\xff\xfe{}"),
            ("a JSON array", b"[]"),
            ("viewers not a list", b'{"viewers": "bob"}'),
            ("iterations not a number", json.dumps({"viewers": [
                {"username": "bob", "readOnly": False,
                 "password": {**record, "iterations": "many"}}]}).encode()),
            ("admin as a viewer", json.dumps({"viewers": [
                {"username": "Admin", "readOnly": False, "password": record}]}).encode()),
        ]
        for description, damaged in cases:
            with self.subTest(description):
                auth = self.folder / "fassino-auth.json"
                auth.write_bytes(damaged)
                reply = self.succeed({"command": "list-viewers"})
                self.assertEqual(reply["users"], [])
                self.assertIn("fassino-auth.json was damaged and was moved aside", reply.get("message", ""))
                self.assertFalse(auth.exists())
                moved = list(self.folder.glob("fassino-auth.json.damaged-*"))
                self.assertEqual(len(moved), 1)
                self.assertEqual(moved[0].read_bytes(), damaged)
                moved[0].unlink()

        # A change after the damage writes a new file with only what it adds; the old one stays.
        auth.write_bytes(b"{broken")
        reply = self.succeed({"command": "add-viewer", "username": "dora", "password": "dora's password",
                              "readOnly": False})
        self.assertIn("Viewer “dora” added.", reply["message"])
        self.assertIn("moved aside", reply["message"])
        self.assertEqual(self.viewers(), [("dora", False)])
        moved = list(self.folder.glob("fassino-auth.json.damaged-*"))
        self.assertEqual([path.read_bytes() for path in moved], [b"{broken"])
        self.assertEqual(mode_of(auth), 0o600)

    def test_damaged_revocation_list_signs_everyone_out(self):
        key_before = accounts.backend_secrets.session_key(self.folder)
        revocations = self.folder / "session-revocations.json"
        revocations.write_text('{"bob": "yesterday"}')
        reply = self.succeed({"command": "revoke-user-sessions", "username": "admin"})
        self.assertIn("session-revocations.json was damaged and was moved aside", reply["message"])
        self.assertIn("Every web session was signed out.", reply["message"])
        self.assertNotEqual(accounts.backend_secrets.session_key(self.folder), key_before)
        self.assertEqual(list(self.read_json("session-revocations.json")["users"]), ["admin"])
        moved = list(self.folder.glob("session-revocations.json.damaged-*"))
        self.assertEqual([path.read_text() for path in moved], ['{"bob": "yesterday"}'])
        self.assertEqual(mode_of(self.folder / "fassino-secrets.json"), 0o600)

    def test_unreadable_store_is_an_error_and_is_left_alone(self):
        cases = [
            # file made unreadable (a folder in its place), request
            ("fassino-auth.json", {"command": "list-viewers"}),
            ("fassino-auth.json", {"command": "remove-viewer", "username": "bob"}),
            ("fassino-auth.json", {"command": "clear-user-progress", "username": "bob"}),
            ("fassino-auth.json", {"command": "add-viewer", "username": "bob", "password": "bob's password",
                                   "readOnly": False}),
            ("web-user-state.json", {"command": "clear-user-progress", "username": "admin"}),
            ("session-revocations.json", {"command": "revoke-user-sessions", "username": "admin"}),
            ("maintenance.json", {"command": "set-maintenance", "enabled": True}),
        ]
        for name, request in cases:
            with self.subTest(name, command=request["command"]):
                blocker = self.folder / name
                blocker.mkdir()
                (blocker / "keep").write_text("kept")
                reply = self.run_command(request)
                self.assertIs(reply.get("ok"), False, reply)
                self.assertIn(name, reply.get("error", ""))
                self.assertEqual((blocker / "keep").read_text(), "kept")
                (blocker / "keep").unlink()
                blocker.rmdir()


if __name__ == "__main__":
    unittest.main()
