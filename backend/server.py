"""Ondrel web backend.

The desktop app runs this as `python3 -u server.py` with the backend folder as working directory
and supervises it: it serves on port 8000 at the configured bind address and exits with status 0
when asked to stop with SIGTERM or SIGINT. Any other exit status means it stopped unexpectedly.

Besides serving the web library (ondrel_backend/web), it scans the movie folders into
cache/library.json (ondrel_backend/library) and keeps the status files the app reads
(ondrel_backend/activity.py). On a stop signal it ends every live transcode before it exits.
"""

import signal
import socket
import socketserver
import sys
import threading
from http.server import ThreadingHTTPServer

from ondrel_backend.activity import ActivityTracker
from ondrel_backend.config import bind_address, read_config
from ondrel_backend.library import Scanner
from ondrel_backend.store import Notes, backend_folder
from ondrel_backend.web import WebApp, WebRequestHandler

PORT = 8000
STOP_SIGNALS = (signal.SIGTERM, signal.SIGINT)


class Server(ThreadingHTTPServer):
    allow_reuse_address = True
    daemon_threads = True

    def __init__(self, host, port, folder, log=None):
        self.address_family = socket.AF_INET6 if ":" in host else socket.AF_INET
        super().__init__((host, port), WebRequestHandler)
        # The request handlers reach these through self.server.
        self.activity = ActivityTracker(folder, log=log or log_info)
        self.app = WebApp(folder, self.activity, bind_host=host, log=log or log_info)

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
        server = Server(host, PORT, folder)
    except OSError as error:
        log(f"error: cannot listen on {host} port {PORT}: {error.strerror or error}")
        return 1
    prepare_first_run_password(folder)

    server.activity.start()
    server.scanner = Scanner(folder, log=log_info)
    server.scanner.start()

    serving = threading.Thread(target=server.serve_forever, kwargs={"poll_interval": 0.1},
                               name="http-server")
    serving.start()
    shown_host = f"[{host}]" if ":" in host else host
    print(f"Ondrel backend listening on http://{shown_host}:{PORT}/", flush=True)

    stop_signal = None
    while stop_signal is None:
        stop_signal = next((s for s in stop_reader.recv(16) if s in STOP_SIGNALS), None)
    log(f"stopping on {signal.Signals(stop_signal).name}")
    # Stop answering first: a restart that probes the port must not find this server still there.
    server.shutdown()
    serving.join()
    server.socket.close()
    server.app.stop()
    server.scanner.stop()
    server.activity.stop()
    server.server_close()
    log("stopped")
    return 0


if __name__ == "__main__":
    sys.exit(main())
