#!/usr/bin/env python3
"""How long a viewer waits for the first fragment of a live transcode right after the backend starts, and later.

Makes a --seconds long 1280x720 MPEG-2/MP2 movie (which the browser cannot play, so the backend
transcodes it) and copies it under three titles in a temporary folder, scans them once, then
--rounds times: starts the backend as the app does (`server.py`, its own process, on a free
loopback port) and, with the session of an earlier start, asks GET /transcode for the first
title as soon as it listens, then for the second and the third title, each at its own start
position. A movie is asked for only after the transcode before it ended. Prints, for each of the three, the time from the request to the end of
the first media fragment (moof + mdat) in each round and the median.

    python3 bench/transcode_first_fragment.py [--rounds 3] [--seconds 60] [--backend backend/]
"""

import argparse
import http.client
import json
import os
import re
import shutil
import socket
import statistics
import struct
import subprocess
import sys
import tempfile
import time
from pathlib import Path
from urllib.parse import urlencode

FFMPEG = shutil.which("ffmpeg")
TITLES = ["Harbour Lights (2004)", "Night Train (1987)", "Cold Spring (1999)"]
START_POSITIONS = [0, 20, 40]
HANG_GUARD_SECONDS = 60
MAX_BOX_BYTES = 64 << 20
LAUNCH = "import sys, server; server.PORT = int(sys.argv[1]); sys.exit(server.main())"


def make_movie(path, seconds):
    subprocess.run([FFMPEG, "-hide_banner", "-nostdin", "-loglevel", "error", "-y",
                    "-f", "lavfi", "-i", f"testsrc=size=1280x720:rate=25:duration={seconds}",
                    "-f", "lavfi", "-i", f"sine=frequency=440:duration={seconds}",
                    "-c:v", "mpeg2video", "-q:v", "4", "-c:a", "mp2", "-shortest", str(path)],
                   check=True, timeout=HANG_GUARD_SECONDS * 5)


def free_port():
    with socket.create_server(("127.0.0.1", 0)) as probe:
        return probe.getsockname()[1]


def isolated_environment(home):
    environment = dict(os.environ, HOME=str(home), PYTHONDONTWRITEBYTECODE="1")
    environment.pop("ONDREL_FFMPEG", None)
    for name, sub in [("XDG_CONFIG_HOME", ".config"), ("XDG_DATA_HOME", ".local/share"),
                      ("XDG_STATE_HOME", ".local/state"), ("XDG_CACHE_HOME", ".cache"),
                      ("XDG_RUNTIME_DIR", "runtime")]:
        (home / sub).mkdir(parents=True, mode=0o700, exist_ok=True)
        environment[name] = str(home / sub)
    return environment


def wait_until_listening(process, port, log_path):
    deadline = time.monotonic() + HANG_GUARD_SECONDS
    while True:
        if process.poll() is not None:
            raise SystemExit(f"the backend exited with {process.returncode}:\n{log_path.read_text()}")
        try:
            socket.create_connection(("127.0.0.1", port), timeout=1).close()
            return
        except ConnectionRefusedError:
            if time.monotonic() > deadline:
                raise SystemExit(f"the backend never listened:\n{log_path.read_text()}") from None
            time.sleep(0.01)


def sign_in(port, password):
    connection = http.client.HTTPConnection("127.0.0.1", port, timeout=HANG_GUARD_SECONDS)
    connection.request("POST", "/login", body=urlencode({"username": "admin", "password": password}),
                       headers={"Content-Type": "application/x-www-form-urlencoded"})
    response = connection.getresponse()
    response.read()
    connection.close()
    if response.status != 303:
        raise SystemExit(f"sign-in answered {response.status}")
    return re.search(r"ondrel_session=([^;]+)", response.headers["Set-Cookie"]).group(1)


class ChunkedBody:
    """The de-chunked body of a response, read as far as asked."""

    def __init__(self, connection):
        self.connection = connection
        self.pending = b""
        self.left_in_chunk = 0
        self.data = bytearray()

    def _raw(self):
        block = self.connection.recv(65536)
        if not block:
            raise SystemExit("the transcode ended before its first fragment")
        self.pending += block

    def _line(self):
        while b"\r\n" not in self.pending:
            self._raw()
        line, _, self.pending = self.pending.partition(b"\r\n")
        return line

    def read_until(self, size):
        while len(self.data) < size:
            if self.left_in_chunk == 0:
                self.left_in_chunk = int(self._line(), 16)
                if self.left_in_chunk == 0:
                    raise SystemExit("the transcode ended before its first fragment")
            if not self.pending:
                self._raw()
            taken = self.pending[:self.left_in_chunk]
            self.pending = self.pending[len(taken):]
            self.left_in_chunk -= len(taken)
            self.data += taken
            if self.left_in_chunk == 0:
                self._line()  # the CRLF after the chunk


def first_fragment_seconds(port, cookie, movie_id, start):
    """Seconds from sending the request to the end of the first mdat box after a moof."""
    with socket.create_connection(("127.0.0.1", port), timeout=HANG_GUARD_SECONDS) as connection:
        sent = time.perf_counter()
        connection.sendall(f"GET /transcode/{movie_id}?start={start} HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                           f"Cookie: ondrel_session={cookie}\r\n\r\n".encode())
        head = b""
        while b"\r\n\r\n" not in head:
            block = connection.recv(4096)
            if not block:
                raise SystemExit("the backend closed the connection without an answer")
            head += block
        head, _, rest = head.partition(b"\r\n\r\n")
        if not head.startswith(b"HTTP/1.1 200"):
            raise SystemExit(f"the transcode answered {head.splitlines()[0].decode()}")
        body = ChunkedBody(connection)
        body.pending = rest
        offset, seen_moof = 0, False
        while True:
            body.read_until(offset + 8)
            size, kind = struct.unpack(">I4s", body.data[offset:offset + 8])
            if not 8 <= size <= MAX_BOX_BYTES:
                raise SystemExit(f"unexpected MP4 box size {size}")
            body.read_until(offset + size)
            offset += size
            if kind == b"moof":
                seen_moof = True
            elif kind == b"mdat" and seen_moof:
                return time.perf_counter() - sent


def transcodes_of(pid):
    """Pids of the FFmpeg transcodes (output to pipe:1) the process `pid` runs."""
    found = []
    for entry in Path("/proc").iterdir():
        if not entry.name.isdigit():
            continue
        try:
            parent = int((entry / "stat").read_text().rpartition(")")[2].split()[1])
            arguments = (entry / "cmdline").read_bytes().split(b"\0")
        except (OSError, IndexError, ValueError):
            continue
        if parent == pid and b"pipe:1" in arguments:
            found.append(int(entry.name))
    return found


def wait_for_no_transcode(pid):
    deadline = time.monotonic() + HANG_GUARD_SECONDS
    while transcodes_of(pid):
        if time.monotonic() > deadline:
            raise SystemExit("a transcode did not end after its viewer left")
        time.sleep(0.02)


class Backend:
    """server.py started as the app starts it, on a free loopback port; a context manager."""

    def __init__(self, folder, environment):
        self.folder, self.environment = folder, environment
        self.port = free_port()
        self.log_path = folder.parent / "server.log"

    def __enter__(self):
        with open(self.log_path, "ab") as log:
            self.process = subprocess.Popen([sys.executable, "-u", "-c", LAUNCH, str(self.port)],
                                            cwd=self.folder, stdin=subprocess.DEVNULL, stdout=log,
                                            stderr=subprocess.STDOUT, env=self.environment)
        try:
            wait_until_listening(self.process, self.port, self.log_path)
        except BaseException:
            self.__exit__()
            raise
        return self

    def __exit__(self, *exc):
        self.process.terminate()
        try:
            self.process.wait(timeout=HANG_GUARD_SECONDS)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()


def one_round(folder, environment, ids, cookie):
    """The three times to the first fragment after one backend start."""
    with Backend(folder, environment) as backend:
        times = []
        for title, start in zip(TITLES, START_POSITIONS):
            times.append(first_fragment_seconds(backend.port, cookie, ids[title], start))
            wait_for_no_transcode(backend.process.pid)
        return times


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--rounds", type=int, default=3, help="backend starts")
    parser.add_argument("--seconds", type=int, default=60, help="length of the movie")
    parser.add_argument("--backend", default=str(Path(__file__).resolve().parents[1] / "backend"))
    options = parser.parse_args()
    if FFMPEG is None:
        raise SystemExit("ffmpeg is needed (install the ffmpeg package)")
    if options.seconds <= max(START_POSITIONS) + 5:
        raise SystemExit(f"--seconds must be more than {max(START_POSITIONS) + 5}")

    with tempfile.TemporaryDirectory(prefix="ondrel-transcode-bench-") as temp:
        temp = Path(temp)
        movies, home = temp / "movies", temp / "home"
        movies.mkdir()
        home.mkdir()
        folder = temp / "backend"
        shutil.copytree(options.backend, folder,
                        ignore=shutil.ignore_patterns("__pycache__", "*.pyc", "fassino-config.json"))
        (folder / "fassino-config.json").write_text(json.dumps(
            {"bindAddress": "127.0.0.1", "videoFolders": [str(movies)]}))
        make_movie(movies / f"{TITLES[0]}.mpg", options.seconds)
        for title in TITLES[1:]:
            shutil.copyfile(movies / f"{TITLES[0]}.mpg", movies / f"{title}.mpg")

        environment = isolated_environment(home)
        # The library is scanned and the first-run password made once, as by an earlier start.
        prepare = ("from ondrel_backend import accounts; from ondrel_backend.library import Scanner; "
                   "from pathlib import Path; folder = Path('.').resolve(); "
                   "accounts.ensure_first_run_password(folder); Scanner(folder, log=lambda _: None).scan_once()")
        subprocess.run([sys.executable, "-c", prepare], cwd=folder, env=environment, check=True,
                       timeout=HANG_GUARD_SECONDS)
        index = json.loads((folder / "cache" / "library.json").read_text())
        ids = {item["video"]["title"] + f" ({item['video']['year']})": key
               for key, item in index["items"].items()}
        password = (folder / "FIRST-RUN-PASSWORD.txt").read_text().splitlines()[0]

        # Signed in during an earlier start: a session outlives a restart, so a viewer's first
        # request after the start can be the transcode.
        with Backend(folder, environment) as backend:
            cookie = sign_in(backend.port, password)
        rounds = [one_round(folder, environment, ids, cookie) for _ in range(options.rounds)]

    print(f"time to the first fragment, {options.seconds} s 1280x720 MPEG-2 movie, "
          f"{options.rounds} backend starts")
    for number, (title, start) in enumerate(zip(TITLES, START_POSITIONS)):
        figures = [times[number] for times in rounds]
        label = "first after start" if number == 0 else "later"
        print(f"{label:18} {title:22} at {start:2} s: median {statistics.median(figures):.3f} s  "
              f"({', '.join(f'{figure:.3f}' for figure in figures)})")


if __name__ == "__main__":
    main()
