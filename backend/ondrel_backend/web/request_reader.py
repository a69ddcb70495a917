"""Reading requests from a connection against a deadline.

A time-out per read is not enough: a client that sends one byte of its headers every few seconds
would hold its connection (a thread and a file descriptor) for ever. Each request has to arrive
whole, headers and body, within REQUEST_SECONDS of its first byte; between requests a kept-alive
connection may stay silent for the idle time.
"""

import io
import time

REQUEST_SECONDS = 30.0
LATE = "the request did not arrive in time"


class RequestReader(io.RawIOBase):
    """The connection's reading side, used through an io.BufferedReader as the handler's rfile."""

    def __init__(self, connection, raw, idle_seconds):
        super().__init__()
        self.connection = connection
        self.raw = raw
        self.idle_seconds = idle_seconds
        self._deadline = None

    def between_requests(self):
        """Only the idle time applies until the next request starts."""
        self._deadline = None

    def request_started(self, seconds=REQUEST_SECONDS):
        self._deadline = time.monotonic() + seconds

    def readable(self):
        return True

    def readinto(self, buffer):
        timeout = self.idle_seconds
        if self._deadline is not None:
            remaining = self._deadline - time.monotonic()
            if remaining <= 0:
                raise TimeoutError(LATE)
            timeout = min(timeout, remaining)
        self.connection.settimeout(timeout)
        try:
            return self.raw.readinto(buffer)
        except TimeoutError:
            raise TimeoutError(LATE if self._deadline is not None else "the connection stayed idle") from None
        finally:
            # Writes go on with the idle time-out (a stream sets its own).
            try:
                self.connection.settimeout(self.idle_seconds)
            except OSError:
                pass

    def close(self):
        if not self.closed:
            self.raw.close()
        super().close()
