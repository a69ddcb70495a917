"""The library scanner: finds the movie files in the configured folders, describes them with
FFmpeg, and keeps cache/library.json, cache/scan-status.json and the posters up to date.

It runs in the server process: one thread scans (at start and on request), another sleeps until
a management command rings for it and then takes the request files it left (see requests.py and
request_bell.py). A file whose size and modification time did not change since the last index is
taken over without running FFmpeg; the others are described by a few FFmpeg children at a time,
one per processor core, at a low priority (see ffmpeg.py), one run per file (see describe.py).
Only the scanning thread writes the index and the status.
"""

import os
import stat
import subprocess
import sys
import threading
import time
import traceback
from collections import Counter
from concurrent.futures import FIRST_COMPLETED, ThreadPoolExecutor, wait
from contextlib import closing, contextmanager
from dataclasses import dataclass
from pathlib import Path

from ..config import read_config
from ..store import Notes, StoreError
from . import requests
from .describe import describe_movie
from .ffmpeg import FFmpeg, Interrupted
from .index import index_file, movie_id, read_index, write_index, write_index_members
from .names import is_video_name, title_and_year
from .probe import Probe
from .request_bell import Bell
from .status import ScanStatus

# While a scan runs, the index is rewritten with the movies found so far, so the app sees new
# movies early: at most every INDEX_WRITE_INTERVAL seconds, and only so often that writing takes
# no more than INDEX_WRITE_SHARE of the scan's time. A large library's index takes a while to
# write; without the share, a scan of a few new files into it would spend its time rewriting.
INDEX_WRITE_INTERVAL = 3.0
INDEX_WRITE_SHARE = 0.1
STATUS_WRITE_INTERVAL = 0.5
# The request folder is looked at without a ring this often, in case a ring could not reach
# this server (its FIFO removed with the cache folder, which the next look puts back).
REQUEST_CHECK_INTERVAL = 60.0
# How often to look where no FIFO can be made.
REQUEST_POLL_INTERVAL = 0.5
STOP_TIMEOUT = 15.0


class ScanCancelled(Exception):
    pass


class RootUnreadable(Exception):
    pass


@dataclass
class MovieFile:
    path: str
    root: str
    size: int
    mtime_ns: int

    @property
    def signature(self):
        return {"size": self.size, "mtimeNs": self.mtime_ns}


def default_workers():
    """How many files are described at once: the processor cores this process may use."""
    try:
        return max(1, len(os.sched_getaffinity(0)))
    except (AttributeError, OSError):
        return max(1, os.cpu_count() or 1)


class InterimWrites:
    """When a running scan rewrites the index: only when it has movies to show that the last write
    did not, `interval` seconds after that write at the earliest, and late enough that writing
    takes at most INDEX_WRITE_SHARE of the time (a write that took w seconds is followed by a
    pause of at least 9 w)."""

    def __init__(self, interval, clock=time.monotonic):
        self.interval = interval
        self.clock = clock
        self._shown = 0
        self._ended = clock()
        self._took = 0.0

    def due(self, changes):
        """Whether to write now, with `changes` movies added or updated so far."""
        if changes <= self._shown:
            return False
        pause = max(self.interval, self._took * (1 - INDEX_WRITE_SHARE) / INDEX_WRITE_SHARE)
        return self.clock() - self._ended >= pause

    @contextmanager
    def writing(self, changes):
        started = self.clock()
        yield
        self._ended = self.clock()
        self._took = self._ended - started
        self._shown = changes


def _print_log(message):
    print(message, flush=True)


def is_within(path, folder):
    return os.path.commonpath([path, folder]) == folder


class Scanner:
    def __init__(self, folder, ffmpeg=None, log=None, index_interval=INDEX_WRITE_INTERVAL,
                 status_interval=STATUS_WRITE_INTERVAL, workers=None):
        self.folder = Path(folder)
        self.ffmpeg = ffmpeg or FFmpeg()
        self.log = log or _print_log
        self.workers = workers or default_workers()
        self.index_interval = index_interval
        self.status_interval = status_interval
        self._bell = None
        self._condition = threading.Condition()
        self._scan_wanted = False
        self._scanning = False
        self._stopped = threading.Event()
        self._cancel = threading.Event()
        self._threads = []
        # Descriptions made by scans that did not finish, so the next scan need not redo them.
        self._probed = {}
        self._ffmpeg_missing_lock = threading.Lock()
        self._ffmpeg_missing_logged = False

    # -- life cycle -------------------------------------------------------------------------

    def start(self, scan_now=True):
        """Starts the scanning and request-watching threads; scans at once when `scan_now`."""
        self._bell = self._install_bell()
        # Requests left from before this server started are stale: it scans anyway. (Taken after
        # the bell is up, so that none can slip in between unrung.)
        requests.take_all(self.folder)
        with self._condition:
            self._scan_wanted = scan_now
        for target, name in ((self._run_scans, "library-scanner"),
                             (self._watch_requests, "library-requests")):
            thread = threading.Thread(target=target, name=name, daemon=True)
            thread.start()
            self._threads.append(thread)

    def stop(self, timeout=STOP_TIMEOUT):
        """Ends a running scan (and its FFmpeg child) the way a cancel does, then the threads."""
        with self._condition:
            self._stopped.set()
            self._scan_wanted = False
            self._cancel.set()
            self.ffmpeg.interrupt()
            self._condition.notify_all()
            if self._bell is not None:
                self._bell.wake()
        for thread in self._threads:
            thread.join(timeout)

    def request_scan(self):
        """Scans now, or once more right after the scan that is running."""
        with self._condition:
            if not self._stopped.is_set():
                self._scan_wanted = True
                self._condition.notify_all()

    def cancel(self):
        """Cancels the running scan, if any; returns whether one was running."""
        with self._condition:
            self._scan_wanted = False
            if self._scanning:
                self._cancel.set()
                self.ffmpeg.interrupt()
            return self._scanning

    def _run_scans(self):
        while True:
            with self._condition:
                while not self._scan_wanted and not self._stopped.is_set():
                    self._condition.wait()
                if self._stopped.is_set():
                    return
                self._scan_wanted = False
                self._scanning = True
                self._cancel.clear()
                self.ffmpeg.reset()
            try:
                self.scan_once()
            finally:
                with self._condition:
                    self._scanning = False

    def _install_bell(self):
        bell = Bell(requests.requests_folder(self.folder))
        if not bell.listening:
            self.log(f"cannot make the scan request FIFO ({bell.problem.strerror or bell.problem}); "
                     f"looking for requests every {REQUEST_POLL_INTERVAL} s instead")
        return bell

    def _reinstall_bell(self):
        # Swapped under the lock stop() wakes the bell under, so that its wake-up is never lost.
        with self._condition:
            if self._stopped.is_set():
                return
            old, self._bell = self._bell, self._install_bell()
        old.close()

    def _watch_requests(self):
        try:
            while True:
                listening = self._bell.listening
                self._bell.wait(REQUEST_CHECK_INTERVAL if listening else REQUEST_POLL_INTERVAL)
                if self._stopped.is_set():
                    return
                if not self._bell.still_installed():
                    self._reinstall_bell()
                for action in requests.take_all(self.folder):
                    if action == "rescan":
                        self.log("library rescan requested")
                        self.request_scan()
                    elif action == "cancel":
                        self.log("library scan cancel requested" if self.cancel()
                                 else "library scan cancel requested, but no scan is running")
        finally:
            self._bell.close()

    # -- one scan ---------------------------------------------------------------------------

    def scan_once(self):
        """Scans the configured folders once; returns the end phase ("complete", "cancelled"
        or "error"). Never raises for a problem of the scan itself; that ends in "error"."""
        status = ScanStatus(self.folder, self.status_interval)
        previous_members, previous = {}, {}
        interim_written = False
        try:
            status.begin()
            notes = Notes()
            previous_members, previous = read_index(self.folder, notes)
            for note in notes.items:
                self.log(note)
            roots = self._roots()
            self.log(f"library scan started: {len(roots)} folder{'s' if len(roots) != 1 else ''}")
            files, unavailable, unreadable = self._discover(roots, status)
            for root in unavailable:
                self.log(f"movie folder unavailable: {root}")
            status.phase("processing", total=len(files), unavailableRoots=unavailable)

            items = {}
            counts = Counter(added=0, updated=0, unchanged=0)
            interim = InterimWrites(self.index_interval)
            # Closed on any way out, so that no worker outlives the scan.
            with closing(self._described(files, previous, status)) as described:
                for number, (key, item, outcome) in enumerate(described, 1):
                    items[key] = item
                    counts[outcome] += 1
                    status.progress(processed=number, **counts)
                    changes = counts["added"] + counts["updated"]
                    if interim.due(changes):
                        with interim.writing(changes):
                            write_index(self.folder, {**previous, **items}, time.time())
                        interim_written = True

            self._check_cancel()
            # Movies on a folder that could not be read this time stay: the drive may be unplugged.
            kept = {key: item for key, item in previous.items()
                    if key not in items and self._unreachable(item, unavailable, unreadable)}
            final = {**kept, **items}
            removed = sum(1 for key in previous if key not in final)
            write_index(self.folder, final, time.time())
            self._probed.clear()
            status.finish("complete", removed=removed, **counts)
            self.log(f"library scan complete: {len(files)} movie file{'s' if len(files) != 1 else ''}, "
                     f"{counts['added']} added, {counts['updated']} updated, {removed} removed, "
                     f"{len(unavailable)} folder{'s' if len(unavailable) != 1 else ''} unavailable")
            return "complete"
        except (ScanCancelled, Interrupted):
            self._restore(previous_members, previous, interim_written)
            self._finish_quietly(status, "cancelled")
            self.log("library scan cancelled; the previous index was kept")
            return "cancelled"
        except Exception as error:  # the server must survive any scan failure
            message = str(error) if isinstance(error, StoreError) else f"{type(error).__name__}: {error}"
            self.log(f"library scan failed: {message}")
            if not isinstance(error, StoreError):
                traceback.print_exc(file=sys.stdout)
            self._restore(previous_members, previous, interim_written)
            self._finish_quietly(status, "error", last_error=message)
            return "error"

    def _check_cancel(self):
        if self._cancel.is_set() or self._stopped.is_set():
            raise ScanCancelled()

    def _restore(self, previous_members, previous, interim_written):
        """Puts back the index as it was before the scan when this scan already replaced it."""
        if not interim_written:
            return
        try:
            if previous_members or previous:
                write_index_members(self.folder, previous_members, previous)
            else:
                index_file(self.folder).unlink(missing_ok=True)
        except (OSError, StoreError) as error:
            self.log(f"could not restore the previous library index: {error}")

    def _finish_quietly(self, status, phase, **changes):
        try:
            status.finish(phase, **changes)
        except StoreError as error:
            self.log(f"could not write the scan status: {error}")

    def _roots(self):
        folders = read_config(self.folder).get("videoFolders")
        if not isinstance(folders, list):
            return []
        roots = []
        for value in folders:
            if isinstance(value, str) and value and "\0" not in value:
                root = os.path.abspath(value)
                if root not in roots:
                    roots.append(root)
        return roots

    def _discover(self, roots, status):
        """Returns (movie files, unreachable roots, unreadable sub-folders)."""
        files, unavailable, unreadable = [], [], []
        seen = set()  # (device, inode): the same file through a link or a nested root counts once
        for root in roots:
            try:
                root_stat = os.stat(root)
                real_root = os.path.realpath(root)
                readable = stat.S_ISDIR(root_stat.st_mode) and os.access(root, os.R_OK | os.X_OK)
                if not readable:
                    raise RootUnreadable()
                self._walk(root, real_root, root_stat, files, seen, unreadable, status)
            except (OSError, RootUnreadable):
                unavailable.append(root)
        return files, unavailable, unreadable

    def _walk(self, root, real_root, root_stat, files, seen, unreadable, status):
        """Adds the movie files below `root`, depth first in name order.

        Hidden names are skipped. A symbolic link is followed only when its target lies inside
        the root, and every folder is entered once, so links can neither leave the folder nor
        loop.
        """
        visited = {(root_stat.st_dev, root_stat.st_ino)}
        pending = [root]
        while pending:
            self._check_cancel()
            directory = pending.pop()
            try:
                with os.scandir(directory) as listing:
                    entries = sorted(listing, key=lambda entry: entry.name)
            except OSError as error:
                if directory == root:
                    raise RootUnreadable() from error
                self.log(f"cannot read folder {directory}: {error.strerror or error}")
                unreadable.append(directory)
                continue
            subfolders = []
            for entry in entries:
                if entry.name.startswith("."):
                    continue
                try:
                    if entry.is_symlink():
                        if not is_within(os.path.realpath(entry.path), real_root):
                            self.log(f"not following link out of the movie folder: {entry.path}")
                            continue
                        info = os.stat(entry.path)
                    else:
                        info = entry.stat(follow_symlinks=False)
                except (OSError, ValueError):
                    continue
                identity = (info.st_dev, info.st_ino)
                if stat.S_ISDIR(info.st_mode):
                    if identity not in visited:
                        visited.add(identity)
                        subfolders.append(entry.path)
                elif stat.S_ISREG(info.st_mode) and is_video_name(entry.name) and identity not in seen:
                    seen.add(identity)
                    try:
                        entry.path.encode("utf-8")
                    except UnicodeEncodeError:
                        self.log(f"skipping a file whose name is not UTF-8 in {directory!r}")
                        continue
                    files.append(MovieFile(entry.path, root, info.st_size, info.st_mtime_ns))
                    status.progress(discovered=len(files))
            pending.extend(reversed(subfolders))
        status.progress(discovered=len(files))

    @staticmethod
    def _unreachable(stored, unavailable, unreadable):
        if stored.source_folder in unavailable:
            return True
        path = stored.source_path
        return isinstance(path, str) and any(path.startswith(folder + os.sep) for folder in unreadable)

    def _described(self, files, previous, status):
        """Yields (id, index item, "added" | "updated" | "unchanged") for every file.

        Files the last index or an unfinished scan already describe come at once; the others are
        described by up to `workers` threads, each waiting on its FFmpeg child, and come as they
        finish. A cancel interrupts the children, and their Interrupted ends the loop.
        """
        running = set()

        def finished():
            nonlocal running
            done, running = wait(running, return_when=FIRST_COMPLETED)
            return [future.result() for future in done]

        with ThreadPoolExecutor(self.workers, thread_name_prefix="library-describe") as pool:
            for movie in files:
                self._check_cancel()
                key = movie_id(movie.path)
                status.progress(currentFile=movie.path)
                known = self._known(movie, previous.get(key))
                if known is not None:
                    yield (key, *known)
                    continue
                while len(running) >= self.workers:
                    yield from finished()
                running.add(pool.submit(self._describe, movie, key, previous.get(key)))
            while running:
                yield from finished()

    def _known(self, movie, old):
        """(index item, outcome) when the file needs no FFmpeg run, else None; `old` is the
        file's StoredItem from the last scan, or None."""
        if old is not None and old.signature == (movie.size, movie.mtime_ns) \
                and old.source_path == movie.path:
            if old.source_folder != movie.root:
                item = old.item()
                item["video"]["sourceFolder"] = movie.root
                return item, "unchanged"
            return old, "unchanged"
        remembered = self._probed.get(movie.path)
        if remembered is not None and remembered[0] == movie.signature:
            return remembered[1], "added" if old is None else "updated"
        return None

    def _describe(self, movie, key, old):
        """(id, index item, "added" | "updated") for a file FFmpeg has to read; runs in a
        worker thread."""
        description = self._run_ffmpeg("describe", movie.path, describe_movie, self.ffmpeg,
                                        self.folder, key, movie.path)
        probe = description.probe if description is not None else Probe()
        if description is not None and description.poster_problem is not None:
            self._log_problem("make a poster for", movie.path, description.poster_problem)
        title, year = title_and_year(os.path.basename(movie.path))
        video = {"title": title, "year": year, "filename": os.path.basename(movie.path),
                 "sourceFolder": movie.root, "sourcePath": movie.path,
                 "audioTracks": probe.audio_tracks}
        if probe.duration is not None:
            video["duration"] = round(probe.duration, 3)
        item = {"signature": movie.signature, "video": video}
        self._probed[movie.path] = (movie.signature, item)
        return key, item, "added" if old is None else "updated"

    def _run_ffmpeg(self, what, path, function, *arguments):
        """Calls `function`; FFmpeg problems with one file are logged, not fatal to the scan."""
        try:
            return function(*arguments)
        except (OSError, subprocess.TimeoutExpired) as error:
            self._log_problem(what, path, error)
        return None

    def _log_problem(self, what, path, error):
        if isinstance(error, FileNotFoundError) and error.filename == self.ffmpeg.executable:
            with self._ffmpeg_missing_lock:
                if not self._ffmpeg_missing_logged:
                    self.log(f"FFmpeg not found at {self.ffmpeg.executable}; movies are "
                             "indexed without duration, audio tracks or posters")
                    self._ffmpeg_missing_logged = True
        elif isinstance(error, subprocess.TimeoutExpired):
            self.log(f"FFmpeg took too long to {what} {path}")
        else:
            self.log(f"could not {what} {path}: {error.strerror or error}")
