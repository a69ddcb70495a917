"""Signing in under pressure, against the real server on a free loopback port: guesses sent all
at once, simultaneous first sign-ins, the longest password, and what a failed sign-in logs."""

import json
import tempfile
import threading
import unittest
from pathlib import Path
from unittest import mock

import backend_testing as bt

bt.import_backend()
from ondrel_backend import accounts  # noqa: E402
from ondrel_backend.web import ratelimit  # noqa: E402

VIEWER_PASSWORD = "viewer password 1"


def setUpModule():
    bt.isolate_home()


def all_at_once(count, task):
    """Runs task(number) in `count` threads released together; returns the results in order."""
    barrier = threading.Barrier(count)
    results = [None] * count
    errors = []

    def run(number):
        try:
            barrier.wait(timeout=bt.HANG_GUARD_SECONDS)
            results[number] = task(number)
        except BaseException as error:  # reported by the test thread
            errors.append(error)

    threads = [threading.Thread(target=run, args=(number,)) for number in range(count)]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join(bt.HANG_GUARD_SECONDS)
    if errors:
        raise errors[0]
    return results


class SignInTestCase(unittest.TestCase):
    def start_server(self, viewers=(("bob", VIEWER_PASSWORD),)):
        """A server over a fresh backend folder (no session key yet) holding `viewers`."""
        temp = self.enterContext(tempfile.TemporaryDirectory(prefix="ondrel-sign-in-"))
        folder = bt.make_backend_folder(temp, json.dumps({"bindAddress": "127.0.0.1"}))
        for name, password in viewers:
            accounts.add_or_update_viewer(folder, name, password)
        web = bt.WebServer(folder, scan=False)
        self.addCleanup(web.close)
        web.app.limiter.delay_steps = (0.0,)
        return web


class SimultaneousSignInTest(SignInTestCase):
    def test_guesses_sent_at_once_check_at_most_the_limit(self):
        web = self.start_server()
        checked = []
        real_verify = accounts.verify_password

        def counting_verify(*args, **kwargs):
            checked.append(1)
            return real_verify(*args, **kwargs)

        self.enterContext(mock.patch.object(accounts, "verify_password", counting_verify))
        statuses = all_at_once(20, lambda n: web.client().post_form(
            "/login", {"username": "bob", "password": f"wrong guess number {n}"})[0])

        self.assertLessEqual(len(checked), ratelimit.MAX_FAILURES)
        self.assertLessEqual(set(statuses), {401, 429})
        self.assertIn(429, statuses)
        # The right password is refused from that address, and still works from another one.
        right = {"username": "bob", "password": VIEWER_PASSWORD}
        self.assertEqual(web.client().post_form("/login", right)[0], 429)
        self.assertEqual(web.client(source="127.0.0.2").post_form("/login", right)[0], 303)

    def test_simultaneous_first_sign_ins_all_get_working_cookies(self):
        cases = [
            # who, password (None: the first-run password)
            ("admin", None),
            ("bob", VIEWER_PASSWORD),
        ]
        for username, password in cases:
            with self.subTest(username):
                web = self.start_server()
                password = password or web.first_run_password()
                # One device per address, so the failure limit does not count them together.
                clients = [web.client(source=f"127.0.0.{2 + n}") for n in range(12)]
                all_at_once(len(clients), lambda n: clients[n].sign_in(username, password))
                statuses = [client.get("/")[0] for client in clients]
                self.assertEqual(statuses, [200] * len(clients))


class PasswordLimitTest(SignInTestCase):
    def test_the_longest_password_signs_in(self):
        # Every character of it takes 12 bytes in the form, next to the longest name and address.
        name, password = "v" * 64, "\U0001F36E" * accounts.PASSWORD_MAX_LENGTH
        web = self.start_server([(name, password)])
        next_path = "/" + "%" * 511
        status, headers, _ = web.client().post_form(
            "/login", {"username": name, "password": password, "next": next_path})
        self.assertEqual((status, headers["Location"]), (303, next_path))


class FailedSignInLogTest(SignInTestCase):
    def test_a_failed_sign_in_names_only_existing_users(self):
        web = self.start_server()
        cases = [
            # typed user name, source address, logged
            ("bob", "127.0.0.2", "failed sign-in as bob from 127.0.0.2"),
            ("BOB ", "127.0.0.3", "failed sign-in as bob from 127.0.0.3"),
            ("admin", "127.0.0.4", "failed sign-in as admin from 127.0.0.4"),
            ("my secret passphrase", "127.0.0.5", "failed sign-in with an unknown user name from 127.0.0.5"),
            ("nobody", "127.0.0.6", "failed sign-in with an unknown user name from 127.0.0.6"),
        ]
        for typed, source, logged in cases:
            with self.subTest(typed):
                before = len(web.log)
                status, _, _ = web.client(source=source).post_form(
                    "/login", {"username": typed, "password": "wrong password 12345"})
                self.assertEqual(status, 401)
                self.assertEqual(web.log[before:], [logged])
        log = "\n".join(web.log)
        for secret in ("my secret passphrase", "nobody", "wrong password 12345"):
            self.assertNotIn(secret, log)


if __name__ == "__main__":
    unittest.main()
