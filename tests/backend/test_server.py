"""server.py as a real child process on port 8000 (CTest runs this under RESOURCE_LOCK port8000)."""

import contextlib
import json
import signal
import socket
import tempfile
import unittest

import backend_testing as bt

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


if __name__ == "__main__":
    unittest.main()
