"""The sign-in failure limit: failures are slowed, and after MAX_FAILURES within WINDOW seconds
the pair (address, user name) is refused for LOCKOUT seconds. Other addresses are not affected,
so nobody can lock a user out from somewhere else.

A sign-in takes its attempt (try_attempt) before the password is checked, and the attempt counts
until it succeeds. So at most MAX_FAILURES passwords are checked per window, however many
guesses arrive at once: the password check is slow, and guesses that arrive while others are
being checked would otherwise all pass a lockout that does not exist yet.
"""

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
        self._attempts = {}  # key -> times of the attempts within the window not known to succeed
        self._locked = {}    # key -> end of the lockout

    @staticmethod
    def _key(address, username):
        return address, (username or "").strip().lower()

    def _recent(self, key, now):
        return [t for t in self._attempts.get(key, []) if now - t < WINDOW_SECONDS]

    def locked_for(self, address, username):
        """Seconds left of the lockout of this address for this user; 0 when not locked."""
        now = self.clock()
        with self._lock:
            until = self._locked.get(self._key(address, username), 0.0)
            return max(0.0, until - now)

    def try_attempt(self, address, username):
        """Counts a sign-in attempt before its password is checked; False when it must be refused
        unchecked (locked out, or the window's attempts are all taken)."""
        key = self._key(address, username)
        now = self.clock()
        with self._lock:
            if self._locked.get(key, 0.0) > now:
                return False
            self._prune(now)
            recent = self._recent(key, now)
            if len(recent) >= MAX_FAILURES:
                return False
            self._attempts[key] = recent + [now]
            return True

    def failed(self, address, username, counted=False):
        """Records a failure, which try_attempt() has `counted` already or not; returns (seconds
        to wait before answering, locked now?)."""
        key = self._key(address, username)
        now = self.clock()
        with self._lock:
            self._prune(now)
            recent = self._recent(key, now)
            if not counted:
                recent.append(now)
            self._attempts[key] = recent
            locked = len(recent) >= MAX_FAILURES
            if locked:
                self._locked[key] = now + LOCKOUT_SECONDS
        step = self.delay_steps[min(len(recent), len(self.delay_steps)) - 1] if self.delay_steps else 0.0
        return step, locked

    def succeeded(self, address, username):
        with self._lock:
            self._attempts.pop(self._key(address, username), None)

    def _prune(self, now):
        if len(self._attempts) + len(self._locked) < MAX_TRACKED:
            return
        self._locked = {key: until for key, until in self._locked.items() if until > now}
        self._attempts = {key: times for key, times in self._attempts.items()
                          if times and now - times[-1] < WINDOW_SECONDS}
        # Still full: forget the oldest attempts rather than grow without bound.
        while len(self._attempts) + len(self._locked) >= MAX_TRACKED and self._attempts:
            self._attempts.pop(next(iter(self._attempts)))
