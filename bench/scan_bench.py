#!/usr/bin/env python3
"""The library scanner's cost, beside a reference backend's in the same run: FFmpeg runs per new
file, the time to add `--clips` new clips to an empty library and to one of `--library` films
(with full metadata, as library_generator.py makes it), the index writes during that scan, a
rescan that finds nothing new, and the wake-ups of an idle server over `--idle-seconds`.

The library's films are on disk, as sparse files of the size and time the index records, one
folder each, so that every scan walks and stats them all and takes them over unchanged (about
500 MB of folders and inodes for 100,000 films, no data); the new clips are linked into that
folder tree, each in a folder of its own.

The clips are short H.264/AAC files from FFmpeg's lavfi sources, made once and kept in
`--clips-cache` for the next run. The reference is the backend of a git revision of this
checkout (`--reference`, default: the one before the single FFmpeg run per file, the paced index
writes and the event waits), unpacked into the temporary folder; `--reference none` skips it.
Each scan runs in a child process of its own; the idle servers listen on port 8000 of 127.0.0.2
and 127.0.0.3, so run this where that port is free, e.g. in `unshare -n` with `lo` up.

Usage: bench/scan_bench.py [--clips 500] [--library 100000] [--workers 0] [--idle-seconds 60]
                           [--reference 9635aa2|none] [--clips-cache DIR]
Run by hand; never part of the test pass. Writes only to a temporary folder and the clip cache.
"""

import argparse
import json
import os
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time
from concurrent.futures import ThreadPoolExecutor
from pathlib import Path

HERE = Path(__file__).resolve().parent
CHECKOUT = HERE.parent
sys.path.insert(0, str(HERE))

from library_generator import generate  # noqa: E402

CLIP_SECONDS = 2
CLIP_SIZE = "160x90"
REFERENCE = "9635aa2"
CONFIG_FILE_NAME = "fassino-config.json"
GOAL_LIBRARY_SECONDS = 60
GUARD_SECONDS = 3600

# A child: one scan with the given backend, counting FFmpeg runs and index writes. Arguments:
# backend source folder, backend data folder, workers (0: one per core). Prints a JSON object.
SCAN_SCRIPT = r"""
import json, sys, threading, time
sys.path.insert(0, sys.argv[1])
from ondrel_backend import store
from ondrel_backend.library.ffmpeg import FFmpeg
from ondrel_backend.library.scanner import Scanner

runs, writes, walks, lock = [0], [], [], threading.Lock()

class CountingFFmpeg(FFmpeg):
    def run(self, arguments, timeout):
        with lock:
            runs[0] += 1
        return super().run(arguments, timeout)

write_parts_atomic = store.write_parts_atomic
def counting_write(path, parts, **options):
    started = time.perf_counter()
    write_parts_atomic(path, parts, **options)
    if str(path).endswith("library.json"):
        writes.append(time.perf_counter() - started)
store.write_parts_atomic = counting_write

discover = Scanner._discover
def timed_discover(*arguments):
    started = time.perf_counter()
    try:
        return discover(*arguments)
    finally:
        walks.append(time.perf_counter() - started)
Scanner._discover = timed_discover

log = []
scanner = Scanner(sys.argv[2], ffmpeg=CountingFFmpeg(), log=log.append, workers=int(sys.argv[3]) or None)
started = time.perf_counter()
phase = scanner.scan_once()
seconds = time.perf_counter() - started
status = json.load(open(sys.argv[2] + "/cache/scan-status.json"))
indexed = len(json.load(open(sys.argv[2] + "/cache/library.json", encoding="utf-8"))["items"])
print(json.dumps({"phase": phase, "seconds": seconds, "runs": runs[0], "writes": len(writes),
                  "write_seconds": sum(writes), "last_write_seconds": writes[-1] if writes else 0,
                  "walk_seconds": sum(walks), "added": status["added"],
                  "unchanged": status["unchanged"], "indexed": indexed, "log": log[-5:]}))
"""


def make_clip(ffmpeg, path, number):
    temporary = path.with_name(f".{path.name}")
    subprocess.run(
        [ffmpeg, "-hide_banner", "-nostdin", "-loglevel", "error", "-y",
         "-f", "lavfi", "-i", f"testsrc=size={CLIP_SIZE}:rate=24:duration={CLIP_SECONDS}",
         "-f", "lavfi", "-i", f"sine=frequency={200 + number % 800}:duration={CLIP_SECONDS}",
         "-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p", "-c:a", "aac",
         "-shortest", "-f", "mp4", str(temporary)],
        check=True)
    temporary.rename(path)


def cached_clips(ffmpeg, cache, count):
    """The folder of `count` clips in the cache, made now unless an earlier run made them."""
    folder = cache / f"{count}-clips-of-{CLIP_SECONDS}s-{CLIP_SIZE}"
    paths = [folder / f"Clip {number:04d} ({1950 + number % 70}).mp4" for number in range(count)]
    missing = [(number, path) for number, path in enumerate(paths) if not path.exists()]
    if missing:
        folder.mkdir(parents=True, exist_ok=True)
        started = time.perf_counter()
        with ThreadPoolExecutor(os.cpu_count()) as pool:
            list(pool.map(lambda job: make_clip(ffmpeg, job[1], job[0]), missing))
        print(f"{len(missing)} clips made in {time.perf_counter() - started:.1f} s into {folder}")
    return folder


def add_clips(clips, roots):
    """Puts each clip of the folder `clips` into a folder of its own in one of `roots`."""
    for number, clip in enumerate(sorted(clips.iterdir())):
        folder = Path(roots[number % len(roots)]) / clip.stem
        folder.mkdir()
        try:
            os.link(clip, folder / clip.name)
        except OSError:
            shutil.copy2(clip, folder / clip.name)


def reference_backend(revision, work):
    """The backend folder of `revision`, unpacked from git into `work`."""
    target = work / "reference"
    target.mkdir()
    archive = subprocess.run(["git", "-C", str(CHECKOUT), "archive", revision, "backend"],
                             check=True, capture_output=True).stdout
    subprocess.run(["tar", "-x", "-C", str(target)], input=archive, check=True)
    return target / "backend"


def data_folder(work, name, roots, library=None):
    """A backend data folder scanning `roots`; with `library`, a copy of that folder's index."""
    folder = work / name
    (folder / "cache").mkdir(parents=True)
    if library is not None:
        shutil.copyfile(library / "cache" / "library.json", folder / "cache" / "library.json")
    (folder / CONFIG_FILE_NAME).write_text(json.dumps({"videoFolders": [str(root) for root in roots]}))
    return folder


def scan(source, folder, workers):
    result = subprocess.run([sys.executable, "-c", SCAN_SCRIPT, str(source), str(folder), str(workers)],
                            capture_output=True, text=True, timeout=GUARD_SECONDS)
    if result.returncode != 0:
        raise SystemExit(f"the scan with {source} failed:\n{result.stderr}")
    figures = json.loads(result.stdout.splitlines()[-1])
    if figures["phase"] != "complete":
        raise SystemExit(f"the scan with {source} ended in {figures['phase']}: {figures['log']}")
    return figures


def context_switches(pid):
    """Voluntary and involuntary context switches of all threads of `pid` so far."""
    total = 0
    for task in Path(f"/proc/{pid}/task").iterdir():
        try:
            for line in (task / "status").read_text().splitlines():
                if line.startswith(("voluntary_ctxt_switches", "nonvoluntary_ctxt_switches")):
                    total += int(line.split()[1])
        except FileNotFoundError:
            pass  # a thread that just ended
    return total


class IdleServer:
    """`server.py` of a backend, copied into `work`, listening on `host` with no movie folder."""

    def __init__(self, source, work, host):
        self.folder = work / f"server-{host}"
        shutil.copytree(source, self.folder, ignore=shutil.ignore_patterns("__pycache__"))
        (self.folder / CONFIG_FILE_NAME).write_text(json.dumps({"bindAddress": host, "videoFolders": []}))
        self.host = host
        self.process = subprocess.Popen([sys.executable, "-u", "server.py"], cwd=self.folder,
                                        stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                        stderr=subprocess.DEVNULL)

    def wait_until_idle(self):
        """Until it listens and its start's scan has ended."""
        deadline = time.monotonic() + 60
        status = self.folder / "cache" / "scan-status.json"
        while time.monotonic() < deadline:
            if self.process.poll() is not None:
                raise SystemExit(f"the server in {self.folder} exited with {self.process.returncode}")
            try:
                with socket.create_connection((self.host, 8000), timeout=1):
                    pass
                if json.loads(status.read_text()).get("scanning") is False:
                    return
            except (OSError, ValueError):
                pass
            time.sleep(0.1)
        raise SystemExit(f"the server in {self.folder} did not come up")

    def stop(self):
        self.process.send_signal(signal.SIGTERM)
        self.process.wait(timeout=60)


def idle_wake_ups(sources, work, seconds):
    """{label: context switches per minute} of idle servers of `sources` ({label: folder}), all
    measured over the same `seconds`."""
    servers = {label: IdleServer(source, work, f"127.0.0.{2 + number}")
               for number, (label, source) in enumerate(sources.items())}
    try:
        for server in servers.values():
            server.wait_until_idle()
        time.sleep(1)  # the last status writes of the start
        before = {label: context_switches(server.process.pid) for label, server in servers.items()}
        time.sleep(seconds)
        return {label: (context_switches(server.process.pid) - before[label]) * 60 / seconds
                for label, server in servers.items()}
    finally:
        for server in servers.values():
            server.stop()


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--clips", type=int, default=500)
    parser.add_argument("--library", type=int, default=100_000, help="films already indexed")
    parser.add_argument("--workers", type=int, default=0, help="FFmpeg runs at once; 0: one per core")
    parser.add_argument("--idle-seconds", type=float, default=60)
    parser.add_argument("--reference", default=REFERENCE, help="git revision of the reference backend, or none")
    parser.add_argument("--clips-cache", type=Path, default=Path(tempfile.gettempdir()) / "ondrel-scan-bench-clips")
    arguments = parser.parse_args()
    ffmpeg = shutil.which("ffmpeg")
    if ffmpeg is None:
        raise SystemExit("ffmpeg is needed (install the ffmpeg package)")

    movies = cached_clips(ffmpeg, arguments.clips_cache, arguments.clips)
    work = Path(tempfile.mkdtemp(prefix="ondrel-scan-bench-"))
    try:
        backends = {"reference": None, "now": CHECKOUT / "backend"}
        if arguments.reference != "none":
            backends["reference"] = reference_backend(arguments.reference, work)
        library = work / "library"
        started = time.perf_counter()
        films = work / "films" / "films"
        _, size = generate(library, arguments.library, movie_root=str(films), full_metadata=True,
                           files=True)
        roots = [f"{films}{number}" for number in range(4)]
        add_clips(movies, roots)
        print(f"{arguments.clips} clips of {CLIP_SECONDS} s at {CLIP_SIZE}; {arguments.library:,} films indexed "
              f"({size / 1e6:.0f} MB) and on disk as sparse files, made in "
              f"{time.perf_counter() - started:.0f} s; {os.cpu_count()} cores; reference: "
              f"{arguments.reference if backends['reference'] else 'none'}", flush=True)

        figures, problems = {}, []
        for label, source in backends.items():
            if source is None:
                continue
            empty = scan(source, data_folder(work, f"{label}-empty", [movies]), arguments.workers)
            folder = data_folder(work, f"{label}-large", roots, library)
            large = scan(source, folder, arguments.workers)
            again = scan(source, folder, arguments.workers)
            expected = {"added": arguments.clips, "unchanged": arguments.library,
                        "indexed": arguments.library + arguments.clips}
            problems += [f"{label}: {key} {large[key]:,}, not {value:,}"
                         for key, value in expected.items() if large[key] != value]
            problems += [f"{label}: the rescan ran FFmpeg {again['runs']} times"] if again["runs"] else []
            figures[label] = {
                "runs": f"{empty['runs'] / arguments.clips:.2f}",
                "empty": f"{empty['seconds']:.1f}",
                "large": f"{large['seconds']:.1f}",
                "per_clip": f"{large['seconds'] / arguments.clips:.3f}",
                "large_runs": f"{large['runs']}",
                "indexed": f"{large['indexed']:,}",
                "walk": f"{large['walk_seconds']:.1f}",
                "writes": f"{large['writes']}",
                "write_seconds": f"{large['write_seconds']:.1f}",
                "last_write": f"{large['last_write_seconds']:.1f}",
                "again": f"{again['seconds']:.1f}",
                "again_walk": f"{again['walk_seconds']:.1f}",
            }
            print(f"  {label}: scans done", flush=True)
        wake_ups = idle_wake_ups({label: source for label, source in backends.items() if source},
                                 work, arguments.idle_seconds)
        for label, value in wake_ups.items():
            figures[label]["idle"] = f"{value:.0f}"

        rows = [
            ("FFmpeg runs per new file", "runs", "1"),
            (f"{arguments.clips} clips into an empty library (s)", "empty", ""),
            (f"{arguments.clips} clips into {arguments.library:,} films (s)", "large", f"< {GOAL_LIBRARY_SECONDS}"),
            ("  seconds per new clip", "per_clip", ""),
            ("  FFmpeg runs in that scan", "large_runs", ""),
            ("  films in the index after it", "indexed", ""),
            ("  walking and stating the folders (s)", "walk", ""),
            ("  index writes during that scan", "writes", ""),
            ("  seconds spent writing the index", "write_seconds", ""),
            ("  of which the final write (s)", "last_write", ""),
            ("rescan finding nothing new (s)", "again", ""),
            ("  walking and stating the folders (s)", "again_walk", ""),
            ("idle server wake-ups per minute", "idle", "0"),
        ]
        print(f"{'figure':<44} {'reference':>10} {'now':>10} {'goal':>6}")
        for title, key, goal in rows:
            reference = figures.get("reference", {}).get(key, "-")
            print(f"{title:<44} {reference:>10} {figures['now'][key]:>10} {goal:>6}")
        for problem in problems:
            print(f"not as expected: {problem}")
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
