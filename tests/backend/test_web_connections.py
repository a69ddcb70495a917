"""Connections to the web server under load and abuse, on loopback with real threads: a burst
of requests, one address holding many half-sent requests, the gateway carrying such a crowd,
requests that never finish arriving, and clients that hang up in the middle; what each leaves
in the log."""

import contextlib
import http.client
import io
import json
import select
import socket
import struct
import tempfile
import threading
import time
import unittest
from pathlib import Path
from unittest import mock

import backend_testing as bt
import gateway_testing as gt

bt.import_backend()
from ondrel_backend.web import WebRequestHandler  # noqa: E402
from ondrel_backend.web.connection_limits import MAX_CONNECTIONS, MAX_CONNECTIONS_PER_ADDRESS  # noqa: E402

BURST = 200
# Half-sent sign-ins the gateway carries in the crowd cases: more than the server's total.
CROWD = MAX_CONNECTIONS + 64
# struct tcp_info (linux/tcp.h): eight one-byte fields, then 32-bit counters; tcpi_total_retrans
# is the 24th of those.
TCP_INFO_TOTAL_RETRANS = 8 + 23 * 4
HALF_REQUEST = b"GET /login HTTP/1.1\r\nHost: 127.0.0.1\r\n"


def setUpModule():
    bt.isolate_home()


def total_retransmissions(sock):
    """Packets the kernel had to send again on this connection (a SYN dropped by a full listen
    queue is one)."""
    info = sock.getsockopt(socket.IPPROTO_TCP, socket.TCP_INFO, TCP_INFO_TOTAL_RETRANS + 4)
    return struct.unpack_from("I", info, TCP_INFO_TOTAL_RETRANS)[0]


def closed_by_server(sock):
    """Whether the server has ended the connection (without blocking)."""
    readable, _, _ = select.select([sock], [], [], 0)
    if not readable:
        return False
    try:
        while chunk := sock.recv(65536, socket.MSG_DONTWAIT):
            del chunk
        return True
    except BlockingIOError:
        return False
    except ConnectionError:
        return True


class ConnectionsTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        temp = Path(cls.enterClassContext(tempfile.TemporaryDirectory(prefix="ondrel-web-conn-")))
        folder = bt.make_backend_folder(temp, json.dumps({"bindAddress": "127.0.0.1"}))
        cls.web = bt.WebServer(folder, scan=False)
        cls.addClassCleanup(cls.web.close)

    def connect(self, source="127.0.0.1"):
        sock = socket.create_connection(("127.0.0.1", self.web.port), timeout=bt.HANG_GUARD_SECONDS,
                                        source_address=(source, 0))
        self.addCleanup(sock.close)
        return sock

    def wait_for_idle_server(self):
        """Waits until the server has finished with every connection (its log is then complete)."""
        bt.wait_until(lambda: self.web.server.limits.open_count() == 0, "the server to close its connections")

    def dropped_lines(self):
        return [line for line in self.web.log if line.startswith("dropped a connection from ")]

    def test_a_burst_of_requests_is_answered_without_dropped_connections(self):
        barrier = threading.Barrier(BURST)
        answers = [None] * BURST

        def fetch(number):
            connection = http.client.HTTPConnection("127.0.0.1", self.web.port, timeout=bt.HANG_GUARD_SECONDS)
            try:
                barrier.wait()
                connection.request("GET", "/login")
                response = connection.getresponse()
                response.read()
                answers[number] = (response.status, total_retransmissions(connection.sock))
            except OSError as error:
                answers[number] = repr(error)
            finally:
                connection.close()

        threads = [threading.Thread(target=fetch, args=(number,)) for number in range(BURST)]
        for thread in threads:
            thread.start()
        for thread in threads:
            thread.join()
        self.assertEqual([answer for answer in answers if answer != (200, 0)], [],
                         "(status, packets sent again) or error of each request that was not answered at once")

    def test_one_address_holding_half_sent_requests_does_not_shut_out_another(self):
        held = []
        for _ in range(MAX_CONNECTIONS_PER_ADDRESS + 8):
            sock = self.connect(source="127.0.0.2")
            sock.sendall(HALF_REQUEST)
            held.append(sock)
        # Past its share, the address is refused (a 503 if it reads before the connection ends).
        guard = time.monotonic() + bt.HANG_GUARD_SECONDS
        for sock in held[MAX_CONNECTIONS_PER_ADDRESS:]:
            sock.settimeout(max(0.01, guard - time.monotonic()))
            answer = b""
            with contextlib.suppress(ConnectionError):
                while chunk := sock.recv(65536):
                    answer += chunk
            self.assertTrue(answer == b"" or answer.startswith(b"HTTP/1.1 503 "), answer[:80])
        self.assertEqual(bt.http_get("127.0.0.1", "/login", port=self.web.port)[0], 200)
        # Only past its share is an address refused.
        self.assertEqual(self.web.client(source="127.0.0.3").get("/login")[0], 200)
        for sock in held:
            sock.close()
        self.wait_for_idle_server()
        self.assertEqual(self.web.client(source="127.0.0.2").get("/login")[0], 200)

    def test_a_crowd_through_the_gateway_leaves_room_for_this_computer_and_the_lan(self):
        many = [f"198.51.{n // 200}.{n % 200 + 1}" for n in range(CROWD)]
        cases = [
            # description,          forwarded address of each held sign-in,       another remote viewer
            ("one address",         ["203.0.113.9"] * CROWD,                       200),
            ("one IPv6 network",    [f"2001:db8:5::{n:x}" for n in range(CROWD)],  200),
            # Together they take the gateway's whole share, and no more.
            ("many addresses",      many,                                          503),
        ]
        gateway = bt.WebClient(self.web.port)
        watch = self.enterContext(bt.HeldRequestsWatch(self.web))
        for description, addresses, other_viewer in cases:
            with self.subTest(description):
                before = watch.accepted
                held = []
                for address in addresses:
                    sock = self.connect()
                    sock.sendall(gt.half_sent_sign_in(forwarded_for=address))
                    held.append(sock)
                bt.wait_until(lambda: watch.settled(before + len(held)), "the held sign-ins to settle")

                status = gateway.get("/login", headers={"X-Forwarded-For": "192.0.2.7",
                                                        "X-Forwarded-Proto": "https"})[0]
                self.assertEqual(status, other_viewer)
                # The app's health probe and a LAN client.
                self.assertEqual(self.web.client().get("/login")[0], 200)
                self.assertEqual(self.web.client(source="127.0.0.4").get("/login")[0], 200)
                for sock in held:
                    sock.close()
                self.wait_for_idle_server()

    def test_a_request_must_arrive_whole_in_time(self):
        self.enterContext(mock.patch.object(WebRequestHandler, "request_seconds", 1.0))
        cases = [
            # description,        start of the request,                                     trickled byte
            ("headers trickling", b"GET /login HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Slow: ",        b"a"),
            ("body trickling",    b"POST /login HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: "
                                  b"application/x-www-form-urlencoded\r\nContent-Length: 4000\r\n\r\nusername=", b"a"),
        ]
        for description, start, byte in cases:
            with self.subTest(description):
                before = len(self.dropped_lines())
                sock = self.connect()
                sock.sendall(start)
                guard = time.monotonic() + bt.HANG_GUARD_SECONDS
                closed = False
                while not closed and time.monotonic() < guard:
                    try:
                        sock.sendall(byte)
                    except ConnectionError:
                        break
                    time.sleep(0.1)
                    closed = closed_by_server(sock)
                self.assertLess(time.monotonic(), guard, "the server kept a request that never ended")
                self.wait_for_idle_server()
                self.assertEqual(len(self.dropped_lines()), before + 1, self.dropped_lines())
                self.assertIn("in time", self.dropped_lines()[-1])

    def test_a_client_hanging_up_mid_request_leaves_one_line(self):
        headers = (b"POST /login HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: "
                   b"application/x-www-form-urlencoded\r\nContent-Length: 100\r\n\r\n")
        cases = [
            # description,                  sent,                            reset instead of closing
            ("reset in the headers",        headers[:40],                    True),
            ("reset in the form",           headers + b"username=a",         True),
            ("hung up in the form",         headers + b"username=a",         False),
        ]
        for description, sent, reset in cases:
            with self.subTest(description):
                before = len(self.dropped_lines())
                stderr = self.enterContext(mock.patch("sys.stderr", new_callable=io.StringIO))
                sock = self.connect()
                sock.sendall(sent)
                bt.wait_until(lambda: self.web.server.limits.open_count() == 1, "the connection to be served")
                if reset:
                    sock.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
                sock.close()
                self.wait_for_idle_server()
                lines = self.dropped_lines()[before:]
                self.assertEqual(len(lines), 1, lines)
                self.assertRegex(lines[0], r"^dropped a connection from 127\.0\.0\.1: [^\n]+$")
                self.assertNotIn("Traceback", stderr.getvalue())


if __name__ == "__main__":
    unittest.main()
