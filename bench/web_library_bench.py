#!/usr/bin/env python3
"""The web library's pages against generated libraries of 10,000 and 100,000 movies.

For each library size, and for each backend given (default: this checkout's), starts that
backend's server in a child process on a free loopback port, with the scan of the movie folders
that every start runs (the folders are absent, as on an unplugged drive, so the scan keeps every
movie and writes the index again), signs in, and measures the library
page, a page deep in the library and searches: the time of the first request (for a search:
not yet remembered), the median time of the same request repeated, bytes sent, and the server's
memory (peak and current resident size, once the start's scan has ended). The very first request
after start reads the index and is shown apart.

Usage: bench/web_library_bench.py [--sizes 10000,100000] [--runs 7] [--backend LABEL=PATH ...]
e.g.   --backend before=/tmp/old/backend --backend after=backend   to compare two versions.
Run by hand; never part of the test pass. Writes only to a temporary folder.
"""

import argparse
import http.client
import json
import shutil
import statistics
import subprocess
import sys
import tempfile
import time
from pathlib import Path
from urllib.parse import quote, urlencode

HERE = Path(__file__).resolve().parent
sys.path.insert(0, str(HERE))

from library_generator import generate  # noqa: E402

SEARCHES = ["amelie", "zurich 19", "the", "corrected 5"]
GOAL_SECONDS = 0.050
GOAL_BYTES = 300 * 1024
GOAL_MEMORY_BYTES = 300 * 1024 * 1024
STARTUP_GUARD_SECONDS = 120

# The child: the given backend's server on a free port of 127.0.0.1, serving the data folder
# and scanning as server.py does at start.
SERVER_SCRIPT = """
import sys
sys.path.insert(0, sys.argv[1])
import server
from ondrel_backend import accounts
from ondrel_backend.library import Scanner
accounts.ensure_first_run_password(sys.argv[2])
web = server.Server("127.0.0.1", 0, sys.argv[2], log=lambda message: None)
Scanner(sys.argv[2], log=lambda message: None).start()
print(web.server_address[1], flush=True)
web.serve_forever()
"""


class Client:
    def __init__(self, port):
        self.connection = http.client.HTTPConnection("127.0.0.1", port, timeout=STARTUP_GUARD_SECONDS)
        self.cookie = ""

    def request(self, method, path, body=None, headers=None):
        """(status, body bytes, seconds until the whole body arrived)."""
        headers = dict(headers or {})
        if self.cookie:
            headers["Cookie"] = self.cookie
        started = time.perf_counter()
        self.connection.request(method, path, body=body, headers=headers)
        response = self.connection.getresponse()
        data = response.read()
        elapsed = time.perf_counter() - started
        cookie = response.headers.get("Set-Cookie")
        if cookie:
            self.cookie = cookie.split(";", 1)[0]
        if response.headers.get("Connection", "").lower() == "close":
            self.connection.close()
        return response.status, data, elapsed

    def sign_in(self, password):
        body = urlencode({"username": "admin", "password": password}).encode()
        status, _, _ = self.request("POST", "/login", body,
                                    {"Content-Type": "application/x-www-form-urlencoded"})
        if status != 303:
            raise SystemExit(f"signing in answered {status}")


def memory(pid):
    """(peak, current) resident bytes of the process."""
    values = {}
    with open(f"/proc/{pid}/status") as status:
        for line in status:
            name, _, value = line.partition(":")
            if name in ("VmHWM", "VmRSS"):
                values[name] = int(value.split()[0]) * 1024
    return values["VmHWM"], values["VmRSS"]


def measure(client, path, runs):
    status, body, first = client.request("GET", path)
    if status != 200:
        raise SystemExit(f"GET {path} answered {status}")
    times = [client.request("GET", path)[2] for _ in range(runs)]
    return first, statistics.median(times), len(body)


def run_backend(code, data, runs):
    server = subprocess.Popen([sys.executable, "-c", SERVER_SCRIPT, str(code), str(data)],
                              stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    try:
        port = int(server.stdout.readline())
        client = Client(port)
        client.sign_in((data / "FIRST-RUN-PASSWORD.txt").read_text().splitlines()[0])
        _, _, loading = client.request("GET", "/")
        rows = [("library page", *measure(client, "/", runs))]
        rows.append(("page 400", *measure(client, "/?page=400", runs)))
        for query in SEARCHES:
            rows.append((f"search {query!r}", *measure(client, "/?q=" + quote(query), runs)))
        scan = scan_seconds(data)
        return loading, rows, scan, memory(server.pid)
    finally:
        server.terminate()
        try:
            server.wait(timeout=10)
        except subprocess.TimeoutExpired:
            server.kill()
            server.wait()


def scan_seconds(data):
    """How long the start's scan took, once it has ended."""
    deadline = time.monotonic() + STARTUP_GUARD_SECONDS
    while time.monotonic() < deadline:
        try:
            status = json.loads((data / "cache" / "scan-status.json").read_text())
        except (OSError, ValueError):
            status = {}
        if status.get("phase") == "complete" and not status.get("scanning"):
            return status["completedAt"] - status["startedAt"]
        time.sleep(0.1)
    raise SystemExit("the start's scan did not end")


def mark(good):
    return "ok" if good else "OVER"


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--sizes", default="10000,100000")
    parser.add_argument("--runs", type=int, default=7)
    parser.add_argument("--backend", action="append", default=[],
                        help="LABEL=PATH of a backend folder (with server.py); repeatable")
    arguments = parser.parse_args()
    backends = [entry.split("=", 1) for entry in arguments.backend] or [["this", str(HERE.parent / "backend")]]

    work = Path(tempfile.mkdtemp(prefix="ondrel-web-bench-"))
    try:
        for size in (int(value) for value in arguments.sizes.split(",")):
            for label, code in backends:
                data = work / f"{label}-{size}"
                data.mkdir()
                absent = work / "unplugged" / "films"
                (data / "fassino-config.json").write_text(json.dumps(
                    {"bindAddress": "127.0.0.1", "videoFolders": [f"{absent}{n}" for n in range(4)]}))
                _, index_bytes = generate(data, size, movie_root=str(absent))
                loading, rows, scan, (peak, current) = run_backend(Path(code).resolve(), data,
                                                                   arguments.runs)
                print(f"\n{label}: {size:,} movies, library.json {index_bytes / 1e6:.1f} MB; "
                      f"server memory peak {peak / 2**20:.0f} MB, now {current / 2**20:.0f} MB "
                      f"[{mark(peak < GOAL_MEMORY_BYTES)}]; scan at start {scan:.1f} s; "
                      f"first request after start (reads the index) {loading * 1000:.0f} ms")
                print(f"  {'request':<22} {'first ms':>9} {'median ms':>10} {'KB sent':>9}")
                for name, first, median, sent in rows:
                    good = median < GOAL_SECONDS and sent < GOAL_BYTES
                    print(f"  {name:<22} {first * 1000:>9.1f} {median * 1000:>10.1f} "
                          f"{sent / 1024:>9.1f}  [{mark(good)}]", flush=True)
                shutil.rmtree(data, ignore_errors=True)
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
