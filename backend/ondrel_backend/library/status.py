"""cache/scan-status.json: the scan's progress, which the desktop app polls every two seconds.

    {"scanning": bool, "phase": "idle" | "discovering" | "processing" | "complete" |
     "cancelled" | "error", "discovered", "processed", "total", "added", "updated",
     "unchanged", "removed" (counts), "currentFile" (full path, "" between files),
     "startedAt", "completedAt" (seconds since 1970; "completedAt" only once the scan ended),
     "unavailableRoots" (movie folders that could not be read), "lastError" (only with "error")}
"""

import time

from ..store import cache_folder, write_json_atomic

STATUS_FILE_NAME = "scan-status.json"
COUNTS = ("discovered", "processed", "total", "added", "updated", "unchanged", "removed")


def status_file(folder):
    return cache_folder(folder) / STATUS_FILE_NAME


class ScanStatus:
    """The status of one scan; progress writes are spaced at least `interval` seconds apart,
    phase changes are always written."""

    def __init__(self, folder, interval=0.5, clock=time.time, monotonic=time.monotonic):
        self.folder = folder
        self.interval = interval
        self.clock = clock
        self.monotonic = monotonic
        self.values = {}
        self._last_write = None

    def begin(self):
        self.values = {"scanning": True, "phase": "discovering", "currentFile": "",
                       "startedAt": self.clock(), "unavailableRoots": [],
                       **{name: 0 for name in COUNTS}}
        self.write()

    def progress(self, **changes):
        self.values.update(changes)
        if self._last_write is None or self.monotonic() - self._last_write >= self.interval:
            self.write()

    def phase(self, phase, **changes):
        self.values.update(changes, phase=phase)
        self.write()

    def finish(self, phase, last_error=None, **changes):
        self.values.update(changes, phase=phase, scanning=False, currentFile="",
                           completedAt=self.clock())
        if last_error is not None:
            self.values["lastError"] = last_error
        self.write()

    def write(self):
        write_json_atomic(status_file(self.folder), self.values)
        self._last_write = self.monotonic()
