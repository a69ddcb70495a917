"""What the server is doing right now, for the desktop app's Diagnostics screen.

Two files in the Backend folder, rewritten by the server while it runs:

activity-status.json   {"updated": <time>, "sessions": [{"username", "ip", "lastSeen" (seconds
                       since 1970), "bytesSent", "role", "remote", "state", "title",
                       "quality"}]}: the web-library sessions seen in the last five minutes.
transcode-status.json  {"updated": <time>, "active": <count>, "quality": <quality of the first
                       running job, or "">, "streams": [{"title", "quality", "bitrate",
                       "encoder"}], "lastAttempt": {"phase", "requestedQuality",
                       "resolvedQuality", "encoder", "error", "detail"}} ("lastAttempt" once a
                       transcode has ended).

The streaming code reports into one ActivityTracker; a thread writes the files when something
changed (at most every two seconds) or a session expires, and sleeps otherwise. Session keys
are the caller's own handles and never reach the files, so they must not be secrets anyway.
"""

import threading
import time
from pathlib import Path

from .store import StoreError, write_json_atomic

ACTIVITY_FILE_NAME = "activity-status.json"
TRANSCODE_FILE_NAME = "transcode-status.json"
# The app lists a session for five minutes after it was last seen.
SESSION_LIFETIME_SECONDS = 300
WRITE_INTERVAL_SECONDS = 2.0


class ActivityTracker:
    def __init__(self, folder, clock=time.time, log=None):
        self.folder = Path(folder)
        self.clock = clock
        self.log = log or (lambda message: print(message, flush=True))
        # Guards what follows; notified when the files are due again or the writer should stop.
        self._changed = threading.Condition()
        self._sessions = {}
        self._jobs = {}
        self._last_attempt = None
        self._dirty = True
        self._stopped = threading.Event()
        self._thread = None

    # -- reports ----------------------------------------------------------------------------

    def session_seen(self, key, *, username, ip, role="viewer", remote=False, state="Browsing",
                     title="", quality="", bytes_sent=0):
        """Records a request of the session `key`; `bytes_sent` is added to its total."""
        with self._changed:
            session = self._sessions.setdefault(key, {"bytesSent": 0})
            session.update(username=username, ip=ip, role=role, remote=bool(remote), state=state,
                           title=title, quality=quality, lastSeen=self.clock())
            session["bytesSent"] += max(0, int(bytes_sent))
            self._mark_changed()

    def session_ended(self, key):
        with self._changed:
            if self._sessions.pop(key, None) is not None:
                self._mark_changed()

    def transcode_started(self, job, *, title, quality, requested_quality="", bitrate="", encoder=""):
        with self._changed:
            self._jobs[job] = {"title": title, "quality": quality, "bitrate": bitrate,
                               "encoder": encoder, "requestedQuality": requested_quality or quality}
            self._mark_changed()

    def transcode_finished(self, job, *, error="", detail=""):
        """Ends the job; a non-empty `error` marks it failed."""
        with self._changed:
            stream = self._jobs.pop(job, None)
            if stream is None:
                return
            self._last_attempt = {"phase": "Failed" if error else "Finished",
                                  "requestedQuality": stream["requestedQuality"],
                                  "resolvedQuality": stream["quality"],
                                  "encoder": stream["encoder"], "error": error, "detail": detail}
            self._mark_changed()

    def _mark_changed(self):
        """With the lock held: the files are to be written again."""
        if not self._dirty:
            self._dirty = True
            self._changed.notify()

    # -- files ------------------------------------------------------------------------------

    def snapshot(self):
        """(activity object, transcode object) as they are written."""
        now = self.clock()
        with self._changed:
            for key in [key for key, session in self._sessions.items()
                        if now - session["lastSeen"] >= SESSION_LIFETIME_SECONDS]:
                del self._sessions[key]
            sessions = sorted((dict(session) for session in self._sessions.values()),
                              key=lambda session: session["lastSeen"], reverse=True)
            streams = [{key: job[key] for key in ("title", "quality", "bitrate", "encoder")}
                       for job in self._jobs.values()]
            transcode = {"updated": now, "active": len(streams), "streams": streams,
                         "quality": streams[0]["quality"] if streams else ""}
            if self._last_attempt is not None:
                transcode["lastAttempt"] = dict(self._last_attempt)
        return {"updated": now, "sessions": sessions}, transcode

    def write(self):
        """Writes both files now; a write failure is logged, not raised."""
        with self._changed:
            self._dirty = False
        activity, transcode = self.snapshot()
        try:
            write_json_atomic(self.folder / ACTIVITY_FILE_NAME, activity)
            write_json_atomic(self.folder / TRANSCODE_FILE_NAME, transcode)
        except StoreError as error:
            self.log(f"could not write the activity status: {error}")
            with self._changed:
                self._mark_changed()

    def start(self, interval=WRITE_INTERVAL_SECONDS):
        """Writes the files now and then whenever something changed (sessions also expire)."""
        self.write()
        self._thread = threading.Thread(target=self._run, args=(interval,), name="activity-status",
                                        daemon=True)
        self._thread.start()

    def stop(self):
        """Stops the writer and leaves files that say nobody is watching."""
        with self._changed:
            self._stopped.set()
            self._changed.notify()
        if self._thread is not None:
            self._thread.join()
        with self._changed:
            self._sessions.clear()
            self._jobs.clear()
        self.write()

    def _run(self, interval):
        next_write = time.monotonic() + interval  # start() has just written
        while True:
            with self._changed:
                while True:
                    if self._stopped.is_set():
                        return
                    expires_in = self._next_expiry()
                    due = self._dirty or (expires_in is not None and expires_in <= 0)
                    wait = next_write - time.monotonic() if due else expires_in
                    if wait is not None and wait <= 0:
                        break
                    self._changed.wait(wait)  # None: until something changes
            self.write()
            next_write = time.monotonic() + interval

    def _next_expiry(self):
        """With the lock held: seconds until the first session expires, or None without any."""
        if not self._sessions:
            return None
        oldest = min(session["lastSeen"] for session in self._sessions.values())
        return oldest + SESSION_LIFETIME_SECONDS - self.clock()
