#!/usr/bin/env python3
"""The library scanner's first scan of many short clips: describing and making posters in
parallel against one file at a time, side by side in one run.

Generates `--clips` small clips (FFmpeg's lavfi test source, a few seconds of H.264/AAC each)
in a temporary folder, then scans them into a fresh backend folder once per worker count and
prints the time, the files a second and how many movies and posters each scan produced.

Usage: bench/scan_bench.py [--clips 500] [--workers 1,0]   (0: one per processor core)
Run by hand; never part of the test pass. Writes only to a temporary folder.
"""

import argparse
import json
import os
import shutil
import subprocess
import sys
import tempfile
import time
from concurrent.futures import ThreadPoolExecutor
from pathlib import Path

BACKEND = Path(__file__).resolve().parent.parent / "backend"
sys.path.insert(0, str(BACKEND))

from ondrel_backend.library.scanner import Scanner, default_workers  # noqa: E402

CLIP_SECONDS = 3


def make_clip(ffmpeg, path, number):
    subprocess.run(
        [ffmpeg, "-hide_banner", "-nostdin", "-loglevel", "error", "-y",
         "-f", "lavfi", "-i", f"testsrc=size=320x180:rate=24:duration={CLIP_SECONDS}",
         "-f", "lavfi", "-i", f"sine=frequency={200 + number % 800}:duration={CLIP_SECONDS}",
         "-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p", "-c:a", "aac",
         "-shortest", str(path)],
        check=True)


def make_clips(ffmpeg, folder, count):
    folder.mkdir(parents=True)
    paths = [folder / f"Clip {number:04d} ({1950 + number % 70}).mp4" for number in range(count)]
    with ThreadPoolExecutor(default_workers()) as pool:
        list(pool.map(make_clip, [ffmpeg] * count, paths, range(count)))
    return paths


def scan(work, movies, workers):
    backend = work / f"backend-{workers}"
    backend.mkdir()
    (backend / "fassino-config.json").write_text(json.dumps({"videoFolders": [str(movies)]}))
    log = []
    scanner = Scanner(backend, log=log.append, workers=workers)
    started = time.perf_counter()
    phase = scanner.scan_once()
    elapsed = time.perf_counter() - started
    if phase != "complete":
        raise SystemExit(f"the scan with {workers} workers ended in {phase}:\n" + "\n".join(log))
    items = json.loads((backend / "cache" / "library.json").read_text())["items"]
    posters = len(list((backend / "cache" / "artwork").glob("*.jpg")))
    return elapsed, len(items), posters


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--clips", type=int, default=500)
    parser.add_argument("--workers", default="1,0",
                        help="comma-separated worker counts to compare; 0 is one per core")
    arguments = parser.parse_args()
    ffmpeg = shutil.which("ffmpeg")
    if ffmpeg is None:
        raise SystemExit("ffmpeg is needed (install the ffmpeg package)")
    counts = [int(value) or default_workers() for value in arguments.workers.split(",")]

    work = Path(tempfile.mkdtemp(prefix="ondrel-scan-bench-"))
    try:
        started = time.perf_counter()
        make_clips(ffmpeg, work / "movies", arguments.clips)
        print(f"{arguments.clips} clips of {CLIP_SECONDS} s made in {time.perf_counter() - started:.1f} s "
              f"({os.cpu_count()} cores)")
        print(f"{'workers':>8} {'seconds':>9} {'files/s':>8} {'s/file':>7} {'movies':>7} {'posters':>8}")
        for workers in counts:
            elapsed, movies, posters = scan(work, work / "movies", workers)
            print(f"{workers:>8} {elapsed:>9.1f} {arguments.clips / elapsed:>8.1f} "
                  f"{elapsed / arguments.clips:>7.3f} {movies:>7} {posters:>8}", flush=True)
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
