"""The private Caddy in front of the backend on loopback, for the tests and the benchmark.

Caddy runs as the app runs it (`caddy run` on the Caddyfile that write-caddyfile generates, its
data in folders beside the Backend folder), serving "localhost" on port 8443 with certificates
from its own local authority, which only these clients trust. Remote viewers are stood in for by
loopback source addresses (all of 127.0.0.0/8 is this computer's).
"""

import http.client
import json
import os
import shutil
import socket
import ssl
import subprocess
import time

import backend_testing as bt

GATEWAY_PORT = 8443
SITE = "localhost"


def half_sent_sign_in(forwarded_for=None):
    """A sign-in whose form never arrives whole: the headers and the first bytes of 4000; with
    `forwarded_for`, as the gateway passes it on for that address."""
    forwarded = (f"X-Forwarded-For: {forwarded_for}\r\nX-Forwarded-Proto: https\r\n"
                 if forwarded_for else "")
    return (f"POST /login HTTP/1.1\r\nHost: {SITE}\r\n{forwarded}"
            "Content-Type: application/x-www-form-urlencoded\r\n"
            "Content-Length: 4000\r\n\r\nusername=admin&password=").encode("ascii")


def loopback_gateway_config():
    """The backend settings for a gateway test: the server on loopback."""
    return json.dumps({"bindAddress": "127.0.0.1"})


class PrivateGateway:
    """Caddy on the Caddyfile that the backend in `folder` writes for the loopback test."""

    def __init__(self, folder, caddy):
        self.folder = folder
        self.caddy = caddy
        self.data = folder.parent / "CaddyXDGData"
        self.log_path = folder.parent / "caddy.log"
        self.process = None
        self.context = None

    @staticmethod
    def find_caddy():
        return shutil.which("caddy")

    def start(self, env=None):
        # The backend writes the loopback Caddyfile only when the test's environment asks for it.
        switched = {**(os.environ if env is None else env), "ONDREL_TEST_GATEWAY_LOOPBACK": "1"}
        result = bt.run_manager(self.folder, {"command": "write-caddyfile"}, env=switched)
        reply = json.loads(result.stdout)
        if reply.get("ok") is not True:
            raise AssertionError(f"write-caddyfile failed: {reply}")
        environment = {**(os.environ if env is None else env), "XDG_DATA_HOME": str(self.data),
                       "XDG_CONFIG_HOME": str(self.folder.parent / "CaddyXDGConfig")}
        with open(self.log_path, "ab") as log:
            self.process = subprocess.Popen(
                [self.caddy, "run", "--config", str(self.folder / "Caddyfile"), "--adapter", "caddyfile"],
                cwd=self.folder, env=environment, stdin=subprocess.DEVNULL, stdout=log,
                stderr=subprocess.STDOUT)
        return self

    def wait_until_serving(self):
        """Polls until a TLS handshake for "localhost" succeeds against Caddy's own root."""
        root = self.data / "caddy" / "pki" / "authorities" / "local" / "root.crt"
        deadline = time.monotonic() + bt.HANG_GUARD_SECONDS
        while True:
            if self.process.poll() is not None:
                raise AssertionError(f"caddy exited with {self.process.returncode}:\n{self.log()}")
            if root.is_file():
                self.context = ssl.create_default_context(cafile=str(root))
                try:
                    self.connect("127.0.0.1").close()
                    return
                except (OSError, ssl.SSLError):
                    pass
            if time.monotonic() > deadline:
                raise AssertionError(f"caddy never served {SITE}:{GATEWAY_PORT}:\n{self.log()}")
            time.sleep(0.05)

    def connect(self, source):
        """A TLS connection to the gateway from the loopback address `source`."""
        sock = socket.create_connection(("127.0.0.1", GATEWAY_PORT), timeout=bt.HANG_GUARD_SECONDS,
                                        source_address=(source, 0))
        try:
            return self.context.wrap_socket(sock, server_hostname=SITE)
        except BaseException:
            sock.close()
            raise

    def get(self, source, path):
        """(status, headers, body) of one GET through the gateway from `source`."""
        with self.connect(source) as sock:
            sock.sendall(f"GET {path} HTTP/1.1\r\nHost: {SITE}\r\nConnection: close\r\n\r\n".encode())
            response = http.client.HTTPResponse(sock)
            response.begin()
            return response.status, response.headers, response.read()

    def stop(self):
        if self.process is not None and self.process.poll() is None:
            self.process.terminate()
            try:
                self.process.wait(timeout=bt.HANG_GUARD_SECONDS)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()

    def log(self):
        try:
            return self.log_path.read_text(encoding="utf-8", errors="replace")
        except FileNotFoundError:
            return ""


class HeldSignIns:
    """Connections from one address, each holding a sign-in whose form never arrives whole.

    `answers` keeps, per connection, the status line the gateway sent back (or "" when it hung
    up without one); the others are still held somewhere along the way.
    """

    def __init__(self, opener, source, count):
        self.sockets = []
        self.answers = {}
        for _ in range(count):
            sock = opener(source)
            sock.sendall(half_sent_sign_in())
            sock.setblocking(False)
            self.sockets.append(sock)

    def collect_answers(self):
        """Reads what has arrived without waiting; returns how many connections were answered."""
        for sock in self.sockets:
            if sock in self.answers:
                continue
            try:
                data = sock.recv(4096)
            except (ssl.SSLWantReadError, ssl.SSLWantWriteError, BlockingIOError):
                continue
            except (OSError, ssl.SSLError):
                data = b""
            self.answers[sock] = data.split(b"\r\n", 1)[0].decode("latin-1")
        return len(self.answers)

    def close(self):
        for sock in self.sockets:
            try:
                sock.close()
            except OSError:
                pass
