"""The wake-up line from the management commands to the running server's scanner.

After leaving a request file (requests.py), a command writes a byte into the FIFO "wakeup" in the
requests folder. The server holds that FIFO open and sleeps on it, so a request is acted on at once
while an idle server never wakes to look. The byte only means "look in the folder": one lost
because no server runs, or because the pipe is full of earlier ones, loses nothing, since the files
stay until a server takes them.
"""

import errno
import os
import select
import stat
import threading

BELL_NAME = "wakeup"
BELL_MODE = 0o600
OPEN_FLAGS = os.O_NONBLOCK | os.O_NOFOLLOW | os.O_CLOEXEC
DRAIN_BYTES = 4096


def ring(requests_folder):
    """Wakes the server that listens on `requests_folder`, if one does; never fails."""
    try:
        # Without a server holding the FIFO, this open fails with ENXIO instead of waiting.
        descriptor = os.open(os.path.join(requests_folder, BELL_NAME), os.O_WRONLY | OPEN_FLAGS)
    except OSError:
        return
    try:
        if stat.S_ISFIFO(os.fstat(descriptor).st_mode):
            os.write(descriptor, b"\n")
    except OSError:
        pass
    finally:
        os.close(descriptor)


class Bell:
    """The server's end: the FIFO in `requests_folder`, held open for reading and writing (so it
    never reads as closed, and `wake()` can ring it from inside the server).

    Where no FIFO can be made (a file system without them), a private pipe stands in: `wait()`
    then only returns on `wake()` or its timeout, and `listening` is false.
    """

    def __init__(self, requests_folder):
        self.path = os.path.join(requests_folder, BELL_NAME)
        self.listening = False
        self.problem = None
        self._lock = threading.Lock()  # wake() from other threads never writes to a closed end
        self._reader = self._writer = None
        try:
            os.makedirs(requests_folder, exist_ok=True)
            descriptor = self._open_fifo()
            self._reader = self._writer = descriptor
            self.listening = True
        except OSError as error:
            self.problem = error
            self._reader, self._writer = os.pipe2(os.O_NONBLOCK | os.O_CLOEXEC)

    def _open_fifo(self):
        for _ in range(2):
            try:
                os.mkfifo(self.path, BELL_MODE)
            except FileExistsError:
                pass  # left by an earlier server, or something else in its place
            descriptor = os.open(self.path, os.O_RDWR | OPEN_FLAGS)
            if stat.S_ISFIFO(os.fstat(descriptor).st_mode):
                return descriptor
            os.close(descriptor)
            os.unlink(self.path)
        raise OSError(errno.EEXIST, "something else lies where the wake-up FIFO belongs", self.path)

    def still_installed(self):
        """Whether the FIFO's name still leads to the FIFO this end holds (a removed cache folder
        takes it away)."""
        if not self.listening:
            return True
        try:
            named, held = os.stat(self.path, follow_symlinks=False), os.fstat(self._reader)
        except OSError:
            return False
        return (named.st_dev, named.st_ino) == (held.st_dev, held.st_ino)

    def wait(self, timeout):
        """Sleeps until the bell rings or `timeout` seconds pass (None: no limit), then takes
        every ring waiting, so that rings made before this returns count as seen."""
        poller = select.poll()
        poller.register(self._reader, select.POLLIN)
        poller.poll(None if timeout is None else max(0, int(timeout * 1000)))
        try:
            while os.read(self._reader, DRAIN_BYTES):
                pass
        except BlockingIOError:
            pass

    def wake(self):
        with self._lock:
            if self._writer is None:
                return
            try:
                os.write(self._writer, b"\n")
            except BlockingIOError:
                pass  # full: it wakes anyway

    def close(self):
        with self._lock:
            for descriptor in {self._reader, self._writer}:
                os.close(descriptor)
            self._reader = self._writer = None
