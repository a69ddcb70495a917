"""Ondrel web backend.

The desktop app runs this as `python3 -u server.py` with the backend folder as working directory
and supervises it: it serves on port 8000 at the configured bind address and exits with status 0
when asked to stop with SIGTERM or SIGINT. Any other exit status means it stopped unexpectedly.

Besides serving, it scans the movie folders into cache/library.json (ondrel_backend/library)
and keeps the status files the app reads (ondrel_backend/activity.py). For now it only serves a
sign-in placeholder page; the library pages grow beside it in ondrel_backend/.
"""

import signal
import socket
import socketserver
import sys
import threading
from http import HTTPStatus
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer
from urllib.parse import urlsplit

from ondrel_backend.activity import ActivityTracker
from ondrel_backend.config import bind_address, read_config
from ondrel_backend.library import Scanner
from ondrel_backend.store import Notes, backend_folder

PORT = 8000
STOP_SIGNALS = (signal.SIGTERM, signal.SIGINT)

LOGIN_PAGE = """<!DOCTYPE html>
<html lang="en">
<head>
<meta charset="utf-8">
<meta name="viewport" content="width=device-width, initial-scale=1">
<title>Ondrel - Sign in</title>
</head>
<body>
<main>
<h1>Ondrel</h1>
<p>Sign-in is not available yet.</p>
</main>
</body>
</html>
""".encode("utf-8")


class RequestHandler(BaseHTTPRequestHandler):
    def version_string(self):
        return "Ondrel"

    def do_GET(self):
        self._respond(send_body=True)

    def do_HEAD(self):
        self._respond(send_body=False)

    def _respond(self, send_body):
        path = urlsplit(self.path).path
        if path == "/login":
            self._send(HTTPStatus.OK, "text/html; charset=utf-8", LOGIN_PAGE, send_body)
        elif path == "/":
            self._send(HTTPStatus.FOUND, "text/plain; charset=utf-8", b"See /login\n", send_body,
                       location="/login")
        else:
            self._send(HTTPStatus.NOT_FOUND, "text/plain; charset=utf-8", b"Not found\n", send_body)

    def _send(self, status, content_type, body, send_body, location=None):
        self.send_response(status)
        self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(len(body)))
        self.send_header("Cache-Control", "no-store")
        if location:
            self.send_header("Location", location)
        self.end_headers()
        if send_body:
            self.wfile.write(body)


class Server(ThreadingHTTPServer):
    allow_reuse_address = True
    daemon_threads = True

    def __init__(self, host, port):
        self.address_family = socket.AF_INET6 if ":" in host else socket.AF_INET
        super().__init__((host, port), RequestHandler)

    def server_bind(self):
        # HTTPServer.server_bind() looks up the host's FQDN, which can wait on DNS; the name is
        # only used for CGI variables, so skip it.
        socketserver.TCPServer.server_bind(self)
        self.server_name, self.server_port = self.server_address[:2]


def catch_stop_signals():
    """Makes SIGTERM/SIGINT write their number to a socket pair and returns the reading end.

    Installed before anything else so an early signal still ends in a clean exit, and waited on
    with a plain recv() instead of doing work inside a signal handler.
    """
    reader, writer = socket.socketpair()
    writer.setblocking(False)
    signal.set_wakeup_fd(writer.fileno(), warn_on_full_buffer=False)
    for signum in STOP_SIGNALS:
        signal.signal(signum, lambda *_: None)
    return reader, writer


def log(message):
    print(message, file=sys.stderr, flush=True)


def log_info(message):
    print(message, flush=True)


def prepare_first_run_password(folder):
    """Lets the owner sign in before any administrator password is set (a one-time password in
    FIRST-RUN-PASSWORD.txt, whose content is never logged)."""
    try:
        from ondrel_backend import accounts
    except ImportError as error:
        log(f"warning: accounts are not available: {error}")
        return
    ensure = getattr(accounts, "ensure_first_run_password", None)
    if ensure is None:
        return
    notes = Notes()
    try:
        path = ensure(folder, notes)
    except Exception as error:  # sign-in is then impossible, but the app still needs the server
        log(f"error: could not prepare the first-run password: {error}")
        return
    for note in notes.items:
        log(note)
    if path is not None:
        log_info(f"no administrator password is set yet; sign in as admin with the password in {path}")


def main():
    stop_reader, _stop_writer = catch_stop_signals()

    folder = backend_folder()
    host = bind_address(read_config(folder))
    try:
        server = Server(host, PORT)
    except OSError as error:
        log(f"error: cannot listen on {host} port {PORT}: {error.strerror or error}")
        return 1
    prepare_first_run_password(folder)

    # The request handlers reach these through self.server.
    server.activity = ActivityTracker(folder, log=log_info)
    server.activity.start()
    server.scanner = Scanner(folder, log=log_info)
    server.scanner.start()

    serving = threading.Thread(target=server.serve_forever, name="http-server")
    serving.start()
    shown_host = f"[{host}]" if ":" in host else host
    print(f"Ondrel backend listening on http://{shown_host}:{PORT}/", flush=True)

    stop_signal = None
    while stop_signal is None:
        stop_signal = next((s for s in stop_reader.recv(16) if s in STOP_SIGNALS), None)
    log(f"stopping on {signal.Signals(stop_signal).name}")
    server.scanner.stop()
    server.activity.stop()
    server.shutdown()
    serving.join()
    server.server_close()
    log("stopped")
    return 0


if __name__ == "__main__":
    sys.exit(main())
