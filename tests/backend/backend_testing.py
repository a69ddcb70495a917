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
