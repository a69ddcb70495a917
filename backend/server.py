"""Ondrel web backend.

The desktop app runs this as `python3 -u server.py` with the backend folder as working directory
and supervises it: it serves on port 8000 at the configured bind address and exits with status 0
when asked to stop with SIGTERM or SIGINT. Any other exit status means it stopped unexpectedly.

Besides serving the web library (ondrel_backend/web), it scans the movie folders into
cache/library.json (ondrel_backend/library) and keeps the status files the app reads
(ondrel_backend/activity.py). On a stop signal it ends every live transcode before it exits.

What it prints goes to the app's server log: standard output for what happens, standard error
for warnings and failures, such as a damaged file of its own that it had to move aside.
"""

import selectors
import signal
import socket
import socketserver
import sys
from http.server import ThreadingHTTPServer

from ondrel_backend.activity import ActivityTracker
from ondrel_backend.config import bind_address, read_config
from ondrel_backend.library import Scanner
from ondrel_backend.log_lines import one_line
from ondrel_backend.store import (StoreError, backend_folder, cache_folder, log_unreported_notes_with,
                                   remove_stale_temporary_files)
from ondrel_backend.web import WebApp, WebRequestHandler
from ondrel_backend.web.connection_limits import REFUSAL, ConnectionLimits, peer_address

PORT = 8000
STOP_SIGNALS = (signal.SIGTERM, signal.SIGINT)


class Server(ThreadingHTTPServer):
    allow_reuse_address = True
    daemon_threads = True
    # Room for a burst of connections arriving at once (a page and its posters, a player's
    # ranges, many viewers), which would otherwise be dropped before they are accepted.
    request_queue_size = 1024

    def __init__(self, host, port, folder, log=None):
        self.address_family = socket.AF_INET6 if ":" in host else socket.AF_INET
        super().__init__((host, port), WebRequestHandler)
        self.limits = ConnectionLimits()
        # The request handlers reach these through self.server.
        self.activity = ActivityTracker(folder, log=log or log_info)
        self.app = WebApp(folder, self.activity, bind_host=host, log=log or log_info)

    def process_request(self, request, client_address):
        address = peer_address(client_address)
        if not self.limits.admit(address):
            try:
                request.send(REFUSAL, socket.MSG_DONTWAIT)
            except OSError:
                pass
            self.shutdown_request(request)
            return
        try:
            super().process_request(request, client_address)
        except BaseException:
            self.limits.release(address)
            raise

    def process_request_thread(self, request, client_address):
        try:
            super().process_request_thread(request, client_address)
        finally:
            self.limits.release(peer_address(client_address))

    def serve_until_stopped(self, stop_reader):
        """Accepts connections until a stop signal's number arrives on `stop_reader` (see
        catch_stop_signals) and returns it.

        One select() sleeps on both sockets, so an idle server does not wake at all (where
        serve_forever() would look for a shutdown request several times a second), and a stop
        ends the serving at once.
        """
        with selectors.DefaultSelector() as selector:
            selector.register(self.socket, selectors.EVENT_READ)
            selector.register(stop_reader, selectors.EVENT_READ)
            while True:
                for key, _ in selector.select():
                    if key.fileobj is not stop_reader:
                        self._handle_request_noblock()  # accepts; a thread handles the request
                        continue
                    stop_signal = next((s for s in stop_reader.recv(16) if s in STOP_SIGNALS), None)
                    if stop_signal is not None:
                        return stop_signal

    def server_bind(self):
        # HTTPServer.server_bind() looks up the host's FQDN, which can wait on DNS; the name is
        # only used for CGI variables, so skip it.
        socketserver.TCPServer.server_bind(self)
        self.server_name, self.server_port = self.server_address[:2]


def catch_stop_signals():
    """Makes SIGTERM/SIGINT write their number to a socket pair and returns the reading end.

    Installed before anything else so an early signal still ends in a clean exit, and waited on
    beside the listening socket (Server.serve_until_stopped) instead of doing work inside a
    signal handler.
    """
    reader, writer = socket.socketpair()
    writer.setblocking(False)
    signal.set_wakeup_fd(writer.fileno(), warn_on_full_buffer=False)
    for signum in STOP_SIGNALS:
        signal.signal(signum, lambda *_: None)
    return reader, writer


def log(message):
    print(one_line(message), file=sys.stderr, flush=True)


def log_info(message):
    # One line each: a name or path inside a message cannot start a line of its own.
    print(one_line(message), flush=True)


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
    try:
        # Without notes, what it has to tell the owner goes to the log and the next command reply.
        path = ensure(folder, None)
    except Exception as error:  # sign-in is then impossible, but the app still needs the server
        log(f"error: could not prepare the first-run password: {error}")
        return
    if path is not None:
        log_info(f"no administrator password is set yet; sign in as admin with the password in {path}")


def remove_leftover_temporary_files(folder):
    """Removes what writes interrupted by a crash or a power cut left behind."""
    for place in (folder, cache_folder(folder)):
        try:
            removed = remove_stale_temporary_files(place)
        except StoreError as error:
            log(f"warning: {error}")
            continue
        if removed:
            log_info(f"removed {len(removed)} temporary file{'s' if len(removed) != 1 else ''} "
                     f"left by interrupted writes in {place.name}")


def main():
    stop_reader, _stop_writer = catch_stop_signals()
    log_unreported_notes_with(log)

    folder = backend_folder()
    remove_leftover_temporary_files(folder)
    host = bind_address(read_config(folder))
    try:
        server = Server(host, PORT, folder)
    except OSError as error:
        log(f"error: cannot listen on {host} port {PORT}: {error.strerror or error}")
        return 1
    prepare_first_run_password(folder)

    server.activity.start()
    server.app.transcoder.prepare()
    server.scanner = Scanner(folder, log=log_info)
    server.scanner.start()

    shown_host = f"[{host}]" if ":" in host else host
    print(f"Ondrel backend listening on http://{shown_host}:{PORT}/", flush=True)

    stop_signal = server.serve_until_stopped(stop_reader)
    log(f"stopping on {signal.Signals(stop_signal).name}")
    # Stop answering first: a restart that probes the port must not find this server still there.
    server.socket.close()
    server.app.stop()
    server.scanner.stop()
    server.activity.stop()
    server.server_close()
    log("stopped")
    return 0


if __name__ == "__main__":
    sys.exit(main())
