"""What each signed-in session is doing, reported to the ActivityTracker.

A session is "Streaming" while one of its media responses runs, or while its player reported
playing within PLAYING_SECONDS (a file already in the browser's buffer needs no request);
otherwise it is "Browsing".
"""

import collections
import threading
import time

PLAYING_SECONDS = 25.0
# Bytes of a running stream are reported in steps rather than for every chunk.
REPORT_BYTES = 1 << 20

Client = collections.namedtuple("Client", "ip remote secure")
Client.__doc__ = "Where a request came from: the viewer's address, through the gateway?, HTTPS?"


def role_of(session):
    if session.is_admin:
        return "admin"
    return "read-only" if session.read_only else "viewer"


class Viewers:
    def __init__(self, tracker, clock=time.monotonic):
        self.tracker = tracker
        self.clock = clock
        self._lock = threading.Lock()
        self._streams = collections.defaultdict(list)  # session id -> [(title, quality)]
        self._playing = {}                             # session id -> (title, quality, time)

    def _report(self, session, client, bytes_sent):
        with self._lock:
            streams = self._streams.get(session.id)
            playing = self._playing.get(session.id)
            if streams:
                state, (title, quality) = "Streaming", streams[-1]
            elif playing and self.clock() - playing[2] < PLAYING_SECONDS:
                state, title, quality = "Streaming", playing[0], playing[1]
            else:
                state, title, quality = "Browsing", "", ""
        self.tracker.session_seen(session.id, username=session.username, ip=client.ip,
                                  role=role_of(session), remote=client.remote, state=state,
                                  title=title, quality=quality, bytes_sent=bytes_sent)

    def seen(self, session, client, bytes_sent=0):
        """A request of the session was answered with `bytes_sent` bytes."""
        self._report(session, client, bytes_sent)

    def player(self, session, client, title, quality, playing):
        """The film page's player says whether it is playing."""
        with self._lock:
            if playing:
                self._playing[session.id] = (title, quality, self.clock())
            else:
                self._playing.pop(session.id, None)
        self._report(session, client, 0)

    def stream(self, session, client, title, quality):
        """A context for one media response; its `sent(n)` counts the bytes written."""
        return _Stream(self, session, client, (title, quality))

    def signed_out(self, session):
        with self._lock:
            self._streams.pop(session.id, None)
            self._playing.pop(session.id, None)
        self.tracker.session_ended(session.id)


class _Stream:
    def __init__(self, viewers, session, client, what):
        self.viewers, self.session, self.client, self.what = viewers, session, client, what
        self._unreported = 0

    def __enter__(self):
        with self.viewers._lock:
            self.viewers._streams[self.session.id].append(self.what)
        self.viewers._report(self.session, self.client, 0)
        return self

    def sent(self, count):
        self._unreported += count
        if self._unreported >= REPORT_BYTES:
            self.viewers._report(self.session, self.client, self._unreported)
            self._unreported = 0

    def __exit__(self, *exc):
        with self.viewers._lock:
            streams = self.viewers._streams.get(self.session.id, [])
            if self.what in streams:
                streams.remove(self.what)
            if not streams:
                self.viewers._streams.pop(self.session.id, None)
        self.viewers._report(self.session, self.client, self._unreported)
        return False
