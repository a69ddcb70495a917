"""Shared helpers for the backend tests: paths, an isolated home, and a real server child.

Run by CTest with the variables below set; run by hand from this folder they default to the
source tree (`python3 -m unittest -v`).
"""

import http.client
import os
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time
import unittest
from pathlib import Path
from unittest import mock

_PROJECT_DIR = Path(__file__).resolve().parents[2]

BACKEND_SOURCE_DIR = Path(os.environ.get("ONDREL_BACKEND_SOURCE_DIR") or _PROJECT_DIR / "backend")
STAGE_SCRIPT = Path(os.environ.get("ONDREL_STAGE_BACKEND_SCRIPT")
                    or _PROJECT_DIR / "cmake" / "StageBackend.cmake")
CMAKE = os.environ.get("ONDREL_CMAKE") or shutil.which("cmake") or "cmake"
PYTHON = sys.executable

PORT = 8000
CONFIG_FILE_NAME = "fassino-config.json"

# Only there so a broken build fails instead of hanging; nothing is asserted about durations.
HANG_GUARD_SECONDS = 60


def isolate_home():
    """Points HOME and the XDG folders of this process and its children at a fresh temp dir.

    Call from setUpModule; undone by the module cleanup.
    """
    home = Path(tempfile.mkdtemp(prefix="ondrel-test-home-"))
    unittest.addModuleCleanup(shutil.rmtree, home, ignore_errors=True)
    variables = {"HOME": str(home), "PYTHONDONTWRITEBYTECODE": "1"}
    for name, sub in [("XDG_CONFIG_HOME", ".config"), ("XDG_DATA_HOME", ".local/share"),
                      ("XDG_STATE_HOME", ".local/state"), ("XDG_CACHE_HOME", ".cache"),
                      ("XDG_RUNTIME_DIR", "runtime")]:
        (home / sub).mkdir(parents=True, mode=0o700)
        variables[name] = str(home / sub)
    patch = mock.patch.dict(os.environ, variables)
    patch.start()
    unittest.addModuleCleanup(patch.stop)
    return home


def make_backend_folder(parent, config=None):
    """Copies the backend sources into parent/backend; config (str or bytes) is its config file."""
    folder = Path(parent) / "backend"
    shutil.copytree(BACKEND_SOURCE_DIR, folder,
                    ignore=shutil.ignore_patterns("__pycache__", "*.pyc", CONFIG_FILE_NAME))
    if isinstance(config, str):
        config = config.encode("utf-8")
    if config is not None:
        (folder / CONFIG_FILE_NAME).write_bytes(config)
    return folder


def run_manager(folder, request, env=None):
    """Runs backend_manager.py in `folder` with `request` (bytes, str or a JSON value) on stdin."""
    if not isinstance(request, (bytes, str)):
        request = _json.dumps(request)
    if isinstance(request, str):
        request = request.encode("utf-8")
    return subprocess.run([PYTHON, "-u", "backend_manager.py"], cwd=folder, input=request,
                          capture_output=True, env=env, timeout=HANG_GUARD_SECONDS)


def is_listening(host, port=PORT):
    try:
        with socket.create_connection((host, port), timeout=HANG_GUARD_SECONDS):
            return True
    except ConnectionRefusedError:
        return False


def http_get(host, path, port=PORT):
    """Returns (status, headers, body) of one GET request; redirects are not followed."""
    connection = http.client.HTTPConnection(host, port, timeout=HANG_GUARD_SECONDS)
    try:
        connection.request("GET", path)
        response = connection.getresponse()
        return response.status, response.headers, response.read()
    finally:
        connection.close()


class ServerProcess:
    """`python3 -u server.py` running in a backend folder, as the app starts it."""

    def __init__(self, folder):
        self.folder = Path(folder)
        self.log_path = self.folder.parent / "server.log"
        self.process = None

    def start(self):
        log = open(self.log_path, "ab")
        try:
            self.process = subprocess.Popen([PYTHON, "-u", "server.py"], cwd=self.folder,
                                            stdin=subprocess.DEVNULL, stdout=log,
                                            stderr=subprocess.STDOUT)
        finally:
            log.close()
        return self

    def wait_until_listening(self, host):
        """Polls until `host`:8000 accepts connections; fails if the server exits first."""
        deadline = time.monotonic() + HANG_GUARD_SECONDS
        while True:
            if self.process.poll() is not None:
                raise AssertionError(
                    f"server exited with {self.process.returncode} before listening:\n{self.log()}")
            if is_listening(host):
                return
            if time.monotonic() > deadline:
                raise AssertionError(f"server never listened on {host}:{PORT}:\n{self.log()}")
            time.sleep(0.05)

    def wait(self):
        """Waits for the server to exit on its own and returns its exit status."""
        try:
            return self.process.wait(timeout=HANG_GUARD_SECONDS)
        except subprocess.TimeoutExpired:
            self.kill()
            raise AssertionError(f"server did not exit:\n{self.log()}") from None

    def stop(self, signum=signal.SIGTERM):
        """Sends `signum` and returns the exit status."""
        if self.process.poll() is None:
            self.process.send_signal(signum)
        return self.wait()

    def kill(self):
        if self.process is not None and self.process.poll() is None:
            self.process.kill()
            self.process.wait()

    def log(self):
        try:
            return self.log_path.read_text(encoding="utf-8", errors="replace")
        except FileNotFoundError:
            return ""


def require_free_port(*hosts):
    """Fails clearly when something else already serves port 8000, instead of testing it."""
    for host in hosts:
        if is_listening(host):
            raise AssertionError(f"another program listens on {host}:{PORT}; stop it first")


# =============================================================================================
# Library scanner: tiny real movie clips, and an FFmpeg stand-in that records its calls and can
# hold a call until released (to catch a scan in the middle).
# =============================================================================================

import json as _json

REAL_FFMPEG = shutil.which("ffmpeg")
CLIP_SECONDS = 1

_STAND_IN = """\
import json, os, sys, time
with open({log!r}, "a", encoding="utf-8") as log:
    log.write(json.dumps({{"pid": os.getpid(), "args": sys.argv[1:]}}) + "\\n")
def held():
    try:
        with open({hold!r}, encoding="utf-8") as hold:
            only = hold.read()
    except FileNotFoundError:
        return False
    return not only or any(only in argument for argument in sys.argv[1:])
if held():
    with open({hold!r} + ".held", "w") as marker:
        marker.write(str(os.getpid()))
    deadline = time.monotonic() + {guard}
    while os.path.exists({hold!r}) and time.monotonic() < deadline:
        time.sleep(0.05)
os.execv({real!r}, [{real!r}, *sys.argv[1:]])
"""


def import_backend():
    """Makes the backend's package importable in the test process (from the source tree)."""
    if str(BACKEND_SOURCE_DIR) not in sys.path:
        sys.path.insert(0, str(BACKEND_SOURCE_DIR))


def clips_for_module():
    """Isolates the home and makes the test clips once for a module; removed with the module."""
    isolate_home()
    temp = tempfile.mkdtemp(prefix="ondrel-clips-")
    unittest.addModuleCleanup(shutil.rmtree, temp, ignore_errors=True)
    return make_clips(temp)


def make_clips(folder):
    """Makes two one-second clips in `folder` and returns their paths as a dict:

    "two-audio": Matroska, video plus an English mono track and a French 5.1 track titled
                 "Commentary";
    "plain":     MP4, video plus one audio track without language or title.
    """
    if REAL_FFMPEG is None:
        raise AssertionError("ffmpeg is needed for the library tests (install the ffmpeg package)")
    folder = Path(folder)
    folder.mkdir(parents=True, exist_ok=True)
    video = ["-f", "lavfi", "-i", f"testsrc=size=160x90:rate=10:duration={CLIP_SECONDS}"]
    tone = ["-f", "lavfi", "-i", f"sine=duration={CLIP_SECONDS}"]
    encode = ["-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p", "-c:a", "aac", "-shortest"]
    clips = {"two-audio": folder / "two-audio.mkv", "plain": folder / "plain.mp4"}
    commands = [
        [*video, *tone, *tone, "-map", "0", "-map", "1", "-map", "2", *encode, "-ac:a:1", "6",
         "-metadata:s:a:0", "language=eng", "-metadata:s:a:1", "language=fre",
         "-metadata:s:a:1", "title=Commentary", str(clips["two-audio"])],
        [*video, *tone, *encode, str(clips["plain"])],
    ]
    for command in commands:
        subprocess.run([REAL_FFMPEG, "-hide_banner", "-nostdin", "-loglevel", "error", "-y", *command],
                       check=True, timeout=HANG_GUARD_SECONDS)
    return clips


class FFmpegStandIn:
    """An executable in `folder` that logs each call, then runs the real ffmpeg; while held,
    a call (or only a call with an argument containing the text given to hold()) waits,
    reporting its pid, until released or ended by a signal."""

    def __init__(self, folder):
        folder = Path(folder)
        self.path = folder / "ffmpeg-stand-in"
        self.log_path = folder / "ffmpeg-calls.jsonl"
        self.hold_path = folder / "ffmpeg-hold"
        self.held_path = folder / "ffmpeg-hold.held"
        self.path.write_text(f"#!{PYTHON}\n" + _STAND_IN.format(
            log=str(self.log_path), hold=str(self.hold_path), real=REAL_FFMPEG,
            guard=HANG_GUARD_SECONDS))
        self.path.chmod(0o755)

    def calls(self):
        """The argument lists of all calls so far, in order."""
        try:
            lines = self.log_path.read_text(encoding="utf-8").splitlines()
        except FileNotFoundError:
            return []
        return [_json.loads(line)["args"] for line in lines]

    def inputs(self, calls=None):
        """The "-i" arguments of `calls` (default: all calls so far)."""
        found = []
        for args in self.calls() if calls is None else calls:
            found += [args[i + 1] for i, arg in enumerate(args[:-1]) if arg == "-i"]
        return found

    def hold(self, only=""):
        self.held_path.unlink(missing_ok=True)
        self.hold_path.write_text(only, encoding="utf-8")

    def release(self):
        self.hold_path.unlink(missing_ok=True)

    def wait_until_held(self):
        """Waits for a call to be held and returns its pid."""
        wait_until(lambda: self.held_path.exists() and self.held_path.read_text().strip(),
                   "an FFmpeg call to be held")
        return int(self.held_path.read_text())


def wait_until(condition, what):
    """Polls `condition` until it returns a true value, which is returned."""
    deadline = time.monotonic() + HANG_GUARD_SECONDS
    while True:
        value = condition()
        if value:
            return value
        if time.monotonic() > deadline:
            raise AssertionError(f"timed out waiting for {what}")
        time.sleep(0.05)


def read_json(path):
    """The JSON value in `path`, or None while the file is missing."""
    try:
        return _json.loads(Path(path).read_text(encoding="utf-8"))
    except FileNotFoundError:
        return None


def scan_status(backend_folder):
    return read_json(Path(backend_folder) / "cache" / "scan-status.json") or {}


def wait_for_scan_end(backend_folder, phase="complete", after=None):
    """Waits until scan-status.json says the scan ended in `phase` (completed after `after`,
    a time in seconds since 1970, when given) and returns the status."""
    def ended():
        status = scan_status(backend_folder)
        done = status.get("scanning") is False and status.get("phase") == phase
        return status if done and (after is None or status.get("startedAt", 0) >= after) else None
    return wait_until(ended, f"a library scan ending in {phase!r}")


def process_gone(pid):
    try:
        os.kill(pid, 0)
    except ProcessLookupError:
        return True
    return False


# =============================================================================================
# Web library: the server object on an ephemeral loopback port inside the test process, a
# cookie-keeping HTTP client, and clips for streaming (one the browser plays as it is, one
# that needs transcoding).
# =============================================================================================

import http.cookies as _cookies
import threading as _threading
from urllib.parse import urlencode as _urlencode


def make_web_clips(folder, seconds=6):
    """Makes "direct" (H.264/AAC MP4, 2 s) and "mpeg2" (MPEG-2/MP2 in MPEG-PS, `seconds` long)
    clips of 160x90 in `folder` and returns their paths."""
    if REAL_FFMPEG is None:
        raise AssertionError("ffmpeg is needed for the web tests (install the ffmpeg package)")
    folder = Path(folder)
    folder.mkdir(parents=True, exist_ok=True)
    clips = {"direct": folder / "Harbour Lights (2004).mp4", "mpeg2": folder / "Night Train (1987).mpg"}
    for (name, path), duration in zip(clips.items(), (2, seconds)):
        codecs = (["-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p", "-c:a", "aac"]
                  if name == "direct" else ["-c:v", "mpeg2video", "-c:a", "mp2"])
        subprocess.run([REAL_FFMPEG, "-hide_banner", "-nostdin", "-loglevel", "error", "-y",
                        "-f", "lavfi", "-i", f"testsrc=size=160x90:rate=10:duration={duration}",
                        "-f", "lavfi", "-i", f"sine=duration={duration}", *codecs, "-shortest", str(path)],
                       check=True, timeout=HANG_GUARD_SECONDS)
    return clips


class WebServer:
    """server.py's Server for a backend folder, serving on 127.0.0.1 at a free port in a thread.

    The library is scanned once before it serves unless `scan` is false; the status files are
    written every `status_interval` seconds. `log` collects what the server logs. A `port` of 0
    is a free one.
    """

    def __init__(self, folder, status_interval=0.1, scan=True, port=0):
        import_backend()
        import server as server_module
        from ondrel_backend import accounts
        from ondrel_backend.library import Scanner
        self.folder = Path(folder)
        self.log = []
        accounts.ensure_first_run_password(self.folder)
        if scan:
            Scanner(self.folder, log=self.log.append).scan_once()
        self.server = server_module.Server("127.0.0.1", port, self.folder, log=self.log.append)
        self.app = self.server.app
        self.port = self.server.server_address[1]
        self.server.activity.start(interval=status_interval)
        self._thread = _threading.Thread(target=self.server.serve_forever, kwargs={"poll_interval": 0.05},
                                         daemon=True)
        self._thread.start()

    def close(self):
        self.app.stop()
        self.server.shutdown()
        self._thread.join()
        self.server.activity.stop()
        self.server.server_close()

    def client(self, source="127.0.0.1"):
        return WebClient(self.port, source=source)

    def movie_ids(self):
        """{title: id} of the scanned library."""
        index = read_json(self.folder / "cache" / "library.json")
        return {item["video"]["title"]: key for key, item in index["items"].items()}

    def first_run_password(self):
        return (self.folder / "FIRST-RUN-PASSWORD.txt").read_text().splitlines()[0]


class HeldRequestsWatch:
    """Tells when a crowd of half-sent requests to a WebServer has settled: the server has taken
    in at least so many connections, and each one still open waits for the rest of its body
    (the others were refused or answered and closed).

    Use as a context manager: it counts the connections accepted and the bodies being read.
    """

    def __init__(self, web):
        from ondrel_backend.web import WebRequestHandler
        self.web = web
        self.accepted = 0
        self.reading_bodies = 0
        self._lock = _threading.Lock()
        self._accept = web.server.process_request
        read_body = WebRequestHandler._read_body
        watch = self

        def counting_read_body(handler, limit):
            with watch._lock:
                watch.reading_bodies += 1
            try:
                return read_body(handler, limit)
            finally:
                with watch._lock:
                    watch.reading_bodies -= 1

        self._patch = mock.patch.object(WebRequestHandler, "_read_body", counting_read_body)

    def __enter__(self):
        self._patch.start()
        self.web.server.process_request = self._counting_accept
        return self

    def __exit__(self, *exc):
        del self.web.server.process_request
        self._patch.stop()

    def _counting_accept(self, request, client_address):
        self.accepted += 1  # only the serving thread accepts
        self._accept(request, client_address)

    def settled(self, accepted):
        with self._lock:
            return (self.accepted >= accepted
                    and self.web.server.limits.open_count() == self.reading_bodies)


class WebClient:
    """HTTP/1.1 requests to the web server from `source` (a loopback address), keeping the
    session cookie like a browser. Each request uses a new connection unless `keep` is given."""

    def __init__(self, port, host="127.0.0.1", source="127.0.0.1"):
        self.port, self.host, self.source = port, host, source
        self.cookie = None

    def connect(self):
        return http.client.HTTPConnection(self.host, self.port, timeout=HANG_GUARD_SECONDS,
                                          source_address=(self.source, 0))

    def request(self, method, path, body=None, headers=None, cookie=True):
        """(status, headers, body bytes); a Set-Cookie of the session is kept."""
        connection = self.connect()
        try:
            all_headers = dict(headers or {})
            if cookie and self.cookie is not None and "Cookie" not in all_headers:
                all_headers["Cookie"] = f"ondrel_session={self.cookie}"
            connection.request(method, path, body=body, headers=all_headers)
            response = connection.getresponse()
            data = response.read()
            self._keep_cookie(response.headers)
            return response.status, response.headers, data
        finally:
            connection.close()

    def _keep_cookie(self, headers):
        for value in headers.get_all("Set-Cookie") or []:
            jar = _cookies.SimpleCookie()
            jar.load(value)
            if "ondrel_session" in jar:
                morsel = jar["ondrel_session"]
                self.cookie = morsel.value if morsel["max-age"] != "0" else None

    def get(self, path, **kwargs):
        return self.request("GET", path, **kwargs)

    def post_form(self, path, fields, headers=None):
        return self.request("POST", path, body=_urlencode(fields).encode("utf-8"),
                            headers={"Content-Type": "application/x-www-form-urlencoded", **(headers or {})})

    def post_json(self, path, value, headers=None):
        return self.request("POST", path, body=_json.dumps(value).encode("utf-8"),
                            headers={"Content-Type": "application/json", **(headers or {})})

    def sign_in(self, username, password):
        status, headers, _ = self.post_form("/login", {"username": username, "password": password})
        if status != 303:
            raise AssertionError(f"sign-in as {username} answered {status}")
        return headers
