"""The sign-in failure limit: failures are slowed, and after MAX_FAILURES within WINDOW seconds
the pair (address, user name) is refused for LOCKOUT seconds. Other addresses are not affected,
so nobody can lock a user out from somewhere else."""

import threading
import time

MAX_FAILURES = 5
WINDOW_SECONDS = 300.0
LOCKOUT_SECONDS = 300.0
# Each failure waits a little longer before the answer, up to the last step.
DELAY_STEPS = (0.5, 1.0, 1.5, 2.0, 2.5)
MAX_TRACKED = 10_000


class LoginLimiter:
    def __init__(self, clock=time.monotonic, delay_steps=DELAY_STEPS):
        self.clock = clock
        self.delay_steps = delay_steps
        self._lock = threading.Lock()
        self._failures = {}  # key -> list of failure times within the window
        self._locked = {}    # key -> end of the lockout

    @staticmethod
    def _key(address, username):
        return address, (username or "").strip().lower()

    def locked_for(self, address, username):
        """Seconds left of the lockout of this address for this user; 0 when not locked."""
        now = self.clock()
        with self._lock:
            until = self._locked.get(self._key(address, username), 0.0)
            return max(0.0, until - now)

    def failed(self, address, username):
        """Records a failure; returns (seconds to wait before answering, locked now?)."""
        key = self._key(address, username)
        now = self.clock()
        with self._lock:
            self._prune(now)
            recent = [t for t in self._failures.get(key, []) if now - t < WINDOW_SECONDS]
            recent.append(now)
            if len(recent) >= MAX_FAILURES:
                self._locked[key] = now + LOCKOUT_SECONDS
                self._failures.pop(key, None)
                locked = True
            else:
                self._failures[key] = recent
                locked = False
        step = self.delay_steps[min(len(recent), len(self.delay_steps)) - 1] if self.delay_steps else 0.0
        return step, locked

    def succeeded(self, address, username):
        with self._lock:
            self._failures.pop(self._key(address, username), None)

    def _prune(self, now):
        if len(self._failures) + len(self._locked) < MAX_TRACKED:
            return
        self._locked = {key: until for key, until in self._locked.items() if until > now}
        self._failures = {key: times for key, times in self._failures.items()
                          if times and now - times[-1] < WINDOW_SECONDS}
        # Still full: forget the oldest failures rather than grow without bound.
        while len(self._failures) + len(self._locked) >= MAX_TRACKED and self._failures:
            self._failures.pop(next(iter(self._failures)))
