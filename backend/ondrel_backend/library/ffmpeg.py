"""Running FFmpeg for the library scanner.

Several children at a time (the scanner describes files in parallel), always from an argument
list (never a shell), each at a lower priority than the rest of the system so that a scan never
makes playback stutter, and interruptible from another thread: a cancelled scan or a stopping
server terminates every running child, waits for it, and the scan sees `Interrupted`.
"""

import os
import shutil
import subprocess
import threading
import time

# Grace between SIGTERM and SIGKILL for a child that ignores the first.
KILL_GRACE_SECONDS = 3.0
WAIT_STEP_SECONDS = 0.25
# The scanner's children yield the processor (and, with it, the disk) to playback and transcodes.
SCAN_NICENESS = 10
MAX_NICENESS = 19


class Interrupted(Exception):
    """The run was interrupted (scan cancelled or server stopping)."""


def ffmpeg_executable():
    """The FFmpeg the app hands us in ONDREL_FFMPEG, else the one on PATH."""
    configured = os.environ.get("ONDREL_FFMPEG", "").strip()
    if configured:
        return configured
    return shutil.which("ffmpeg") or "ffmpeg"


def input_argument(path):
    """A file path as an FFmpeg input/output argument.

    The "file:" prefix keeps a name that starts with "-" from reading as an option and a name
    holding ":" from reading as a protocol such as "http:".
    """
    return "file:" + os.fspath(path)


class FFmpeg:
    def __init__(self, executable=None, niceness=SCAN_NICENESS):
        self.executable = executable or ffmpeg_executable()
        self.niceness = niceness
        self._lock = threading.Lock()
        self._children = set()
        self._interrupted = threading.Event()

    def run(self, arguments, timeout):
        """Runs FFmpeg with `arguments` and returns (exit status, standard error as text).

        Raises Interrupted when interrupt() was called before or during the run, OSError when
        FFmpeg cannot be started, and subprocess.TimeoutExpired after `timeout` seconds (the
        child is ended first).
        """
        with self._lock:
            if self._interrupted.is_set():
                raise Interrupted()
            child = subprocess.Popen([self.executable, *arguments], stdin=subprocess.DEVNULL,
                                     stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
            self._children.add(child)
        # Set from here rather than in the child before exec: that hook is unsafe in a
        # process with threads.
        try:
            own = os.getpriority(os.PRIO_PROCESS, 0)
            os.setpriority(os.PRIO_PROCESS, child.pid, min(MAX_NICENESS, own + self.niceness))
        except OSError:
            pass  # already ended
        try:
            stderr, timed_out = self._wait(child, time.monotonic() + timeout)
        finally:
            with self._lock:
                self._children.discard(child)
        if self._interrupted.is_set():
            raise Interrupted()
        if timed_out:
            raise subprocess.TimeoutExpired(self.executable, timeout)
        return child.returncode, stderr.decode("utf-8", errors="replace")

    def _wait(self, child, deadline):
        """Collects stderr until the child ends; ends it when interrupted or past the deadline.

        Returns (stderr bytes, whether the deadline ended it).
        """
        terminated_at = None
        timed_out = False
        while True:
            try:
                _, stderr = child.communicate(timeout=WAIT_STEP_SECONDS)
                return stderr, timed_out
            except subprocess.TimeoutExpired:
                now = time.monotonic()
                if terminated_at is None and (self._interrupted.is_set() or now > deadline):
                    timed_out = not self._interrupted.is_set()
                    child.terminate()
                    terminated_at = now
                elif terminated_at is not None and now - terminated_at > KILL_GRACE_SECONDS:
                    child.kill()

    def interrupt(self):
        """Ends the running children, if any, and makes runs raise Interrupted until reset()."""
        with self._lock:
            self._interrupted.set()
            for child in self._children:
                if child.poll() is None:
                    child.terminate()

    def reset(self):
        self._interrupted.clear()
