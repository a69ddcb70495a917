"""Live transcodes: FFmpeg turns a movie into fragmented MP4 (H.264 and AAC) on a pipe, and the
request handler passes the pipe on to the viewer while it lasts.

- Seeking starts a new transcode at the chosen time (`-ss` before the input); the page counts
  the player's time from there. A new transcode of the same movie for the same session ends the
  old one: taking its slot and registering the new one is one step, so rapid seeks never hold
  more than one slot.
- FFmpeg reads the file the handler opened and checked, through the descriptor it inherits.
- The transcode runs freely for the start-up buffer (transcodeStartupBufferSeconds), then keeps
  that far ahead of real time, so an abandoned or paused player does not keep a core busy.
- At most MAX_TRANSCODES run at once. A transcode ends when its output is done, when its viewer
  disconnects or stops reading for STALL_SECONDS, or when the server stops (stop_all()); FFmpeg
  also dies by itself with a broken pipe if the server is gone.
"""

import collections
import glob
import itertools
import os
import re
import subprocess
import threading
import time

from ..library.ffmpeg import ffmpeg_executable, input_argument

MAX_TRANSCODES = 3
CHUNK_BYTES = 64 * 1024
KILL_GRACE_SECONDS = 3.0
PACING_STEP_SECONDS = 0.25
# How often FFmpeg reports how far it got. Pacing knows nothing before a report, and FFmpeg's
# default half second is enough for a fast encoder to get through a short film unpaced.
PROGRESS_SECONDS = 0.1
ENCODER_CHECK_TIMEOUT_SECONDS = 15
# FFmpeg's progress and error lines are read in blocks; a longer line is taken in pieces.
PROGRESS_LINE_BYTES = 4096
ERROR_LINES_KEPT = 12

# Rate caps of the libx264 and VA-API encodes per quality, in kbit/s, and x264's quality factor.
VIDEO_KBPS = {"original": 8000, "medium": 3000, "low": 1200}
X264_CRF = {"original": "21", "medium": "23", "low": "24"}
AUDIO_BITRATE = "160k"
KEYFRAME_SECONDS = 2

PROGRESS_LINE = re.compile(r"^([a-z0-9_]+)=(\S*)$")
RENDER_DEVICES = "/dev/dri/renderD*"


class TranscodeBusy(Exception):
    """Every transcode slot is taken."""


def bitrate_text(kbps):
    return f"{kbps / 1000:g} Mbps" if kbps >= 1000 else f"{kbps} kbps"


def encoder_label(encoder, plan):
    if plan.copy_video:
        return "Remux (copy)"
    return "VA-API (h264_vaapi)" if encoder == "h264_vaapi" else "libx264"


def ffmpeg_arguments(source, plan, start, audio_index, encoder="libx264", device=None):
    """FFmpeg's arguments (after the executable) for one transcode to standard output."""
    args = ["-hide_banner", "-nostdin", "-nostats", "-loglevel", "error", "-progress", "pipe:2",
            "-stats_period", f"{PROGRESS_SECONDS:g}"]
    vaapi = encoder == "h264_vaapi" and not plan.copy_video
    if vaapi:
        args += ["-vaapi_device", device]
    if start > 0:
        args += ["-ss", f"{start:.3f}"]
    args += ["-i", input_argument(source), "-map", "0:V:0", "-map", f"0:a:{int(audio_index)}?"]
    if plan.copy_video:
        args += ["-c:v", "copy"]
    else:
        kbps = VIDEO_KBPS.get(plan.quality, VIDEO_KBPS["original"])
        # Never taller than the quality's height, never scaled up, and even for 4:2:0.
        scale = f"scale=w=-2:h='trunc(min({int(plan.height)}\\,ih)/2)*2'"
        keyframes = ["-force_key_frames", f"expr:gte(t,n_forced*{KEYFRAME_SECONDS})"]
        if vaapi:
            args += ["-vf", f"{scale},format=nv12,hwupload", "-c:v", "h264_vaapi",
                     "-b:v", f"{kbps}k", "-maxrate", f"{kbps}k", *keyframes]
        else:
            args += ["-vf", scale, "-c:v", "libx264", "-preset", "veryfast",
                     "-crf", X264_CRF.get(plan.quality, "23"), "-maxrate", f"{kbps}k",
                     "-bufsize", f"{2 * kbps}k", "-pix_fmt", "yuv420p", *keyframes]
    args += ["-c:a", "aac", "-b:a", AUDIO_BITRATE, "-ac", "2",
             "-sn", "-dn", "-map_metadata", "-1", "-map_chapters", "-1",
             "-avoid_negative_ts", "make_zero",
             "-f", "mp4", "-movflags", "frag_keyframe+empty_moov+default_base_moof",
             "-frag_duration", "1000000", "pipe:1"]
    return args


def detect_encoder(executable, devices=RENDER_DEVICES):
    """("h264_vaapi", device) for the first render device that encodes a test clip, else
    ("libx264", None)."""
    for device in sorted(glob.glob(devices)):
        try:
            result = subprocess.run(
                [executable, "-hide_banner", "-nostdin", "-loglevel", "error", "-vaapi_device", device,
                 "-f", "lavfi", "-i", "testsrc=size=128x72:rate=10:duration=0.3",
                 "-vf", "format=nv12,hwupload", "-c:v", "h264_vaapi", "-f", "null", "-"],
                stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                timeout=ENCODER_CHECK_TIMEOUT_SECONDS)
        except (OSError, subprocess.TimeoutExpired):
            continue
        if result.returncode == 0:
            return "h264_vaapi", device
    return "libx264", None


class Job:
    """One running FFmpeg; made by Transcoder.start()."""

    def __init__(self, manager, job_id, session_id, source, arguments, buffer_seconds, pass_fds=()):
        self.manager = manager
        self.id = job_id
        self.session_id = session_id
        self.source = source
        self.buffer_seconds = buffer_seconds
        self._condition = threading.Condition()
        self._read_lock = threading.Lock()  # held while reading FFmpeg's output
        self._media_seconds = 0.0
        self._closed = False
        self._end_reason = None
        self._errors = collections.deque(maxlen=ERROR_LINES_KEPT)
        # Buffered: the output is read from its descriptor as it comes (pump()), and the progress
        # lines in blocks rather than one byte per read.
        self.process = subprocess.Popen([manager.executable, *arguments], stdin=subprocess.DEVNULL,
                                        stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                        pass_fds=pass_fds)
        self._reader = threading.Thread(target=self._read_progress, name=f"transcode-{job_id}",
                                        daemon=True)
        self._reader.start()

    @property
    def pid(self):
        return self.process.pid

    def _read_progress(self):
        for raw in iter(lambda: self.process.stderr.readline(PROGRESS_LINE_BYTES), b""):
            line = raw.decode("utf-8", errors="replace").strip()
            match = PROGRESS_LINE.match(line)
            if match:
                if match.group(1) == "out_time_us" and match.group(2).lstrip("-").isdigit():
                    with self._condition:
                        self._media_seconds = max(0, int(match.group(2))) / 1_000_000
                        self._condition.notify_all()
            elif line:
                self._errors.append(line)

    def pump(self, write):
        """Passes FFmpeg's output to `write` until it ends or the job is closed; returns True when
        the output ended because FFmpeg finished. Errors raised by `write` (the viewer left)
        propagate."""
        started = time.monotonic()
        while True:
            with self._condition:
                while (not self._closed
                       and self._media_seconds - (time.monotonic() - started) > self.buffer_seconds):
                    self._condition.wait(PACING_STEP_SECONDS)
                if self._closed:
                    return False
            with self._read_lock:
                # close() marks the job closed before it closes the pipe under this lock, so
                # the pipe is open here; a job replaced before its viewer got here just ends.
                if self._closed:
                    return False
                try:
                    chunk = os.read(self.process.stdout.fileno(), CHUNK_BYTES)
                except OSError:
                    return False
            if not chunk:
                return not self._closed
            write(chunk)

    def finish(self):
        """Waits for FFmpeg after its output ended; returns (error, detail) for the status."""
        try:
            status = self.process.wait(timeout=KILL_GRACE_SECONDS * 3)
        except subprocess.TimeoutExpired:
            status = None
        self._reader.join(timeout=KILL_GRACE_SECONDS)
        if status == 0:
            return "", ""
        error = "FFmpeg did not finish" if status is None else f"FFmpeg exited with status {status}"
        return error, " ".join(self._errors)

    def close(self, error="", detail=""):
        """Ends the job (FFmpeg is stopped if it still runs) and reports it; only the first call
        counts."""
        with self._condition:
            if self._closed:
                return
            self._closed = True
            self._condition.notify_all()
        if self.process.poll() is None:
            self.process.terminate()
        # Closing our end breaks FFmpeg's pipe should it be blocked writing to it (paced). The
        # lock waits for a read under way, which ends as FFmpeg writes or exits.
        with self._read_lock:
            self.process.stdout.close()
        try:
            self.process.wait(timeout=KILL_GRACE_SECONDS)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
        self._reader.join(timeout=KILL_GRACE_SECONDS)
        self.process.stderr.close()
        self.manager._ended(self, error, detail)


class Transcoder:
    def __init__(self, activity, log=None, max_jobs=MAX_TRANSCODES, devices=RENDER_DEVICES):
        self.activity = activity
        self.log = log or (lambda message: None)
        self.max_jobs = max_jobs
        self.devices = devices
        self.executable = None
        self._lock = threading.Lock()
        self._jobs = {}
        self._ids = itertools.count(1)
        # Held while the encoder is found (test encodes of many seconds), and never together
        # with _lock: a remux, the counts and stopping never wait for the check.
        self._encoder_lock = threading.Lock()
        self._encoder = None
        self._stopped = False

    def prepare(self):
        """Finds the encoder on a thread of its own, so that the first transcode does not wait
        for the test encodes."""
        threading.Thread(target=self.encoder, name="encoder-check", daemon=True).start()

    def encoder(self):
        """The H.264 encoder to use, found once: ("h264_vaapi", device) or ("libx264", None)."""
        with self._encoder_lock:
            if self._encoder is None:
                self._encoder = detect_encoder(ffmpeg_executable(), self.devices)
                self.log(f"live transcoding uses {self._encoder[0]}"
                         + (f" on {self._encoder[1]}" if self._encoder[1] else ""))
            return self._encoder

    def start(self, *, session_id, source, title, plan, requested_quality, start, audio_index,
              buffer_seconds):
        """Starts a transcode of `source` (an OpenedFile, checked by the caller) and returns its
        Job; raises TranscodeBusy when all slots are taken and OSError when FFmpeg cannot be
        started. A running transcode of the same file for the same session is replaced."""
        encoder, device = ("libx264", None) if plan.copy_video else self.encoder()
        with self._lock:
            if self._stopped:
                raise TranscodeBusy()
            replaced = [job for job in self._jobs.values()
                        if job.session_id == session_id and job.source == source.real_path]
            if len(self._jobs) - len(replaced) >= self.max_jobs:
                raise TranscodeBusy()
            for job in replaced:
                del self._jobs[job.id]
            self.executable = ffmpeg_executable()
            job_id = f"transcode-{next(self._ids)}"
            arguments = ffmpeg_arguments(source.child_path, plan, start, audio_index, encoder, device)
            job = Job(self, job_id, session_id, source.real_path, arguments, buffer_seconds,
                      pass_fds=(source.fileno(),))
            self._jobs[job_id] = job
            # Reported before another request can replace it, so that its end is never reported
            # before its start.
            kbps = VIDEO_KBPS.get(plan.quality, VIDEO_KBPS["original"])
            self.activity.transcode_started(job_id, title=title, quality=plan.quality,
                                            requested_quality=requested_quality,
                                            bitrate="" if plan.copy_video else bitrate_text(kbps),
                                            encoder=encoder_label(encoder, plan))
        # The replaced jobs no longer count; ending them waits for FFmpeg, so outside the lock.
        for old in replaced:
            old.close(detail="Replaced by a new position.")
        self.log(f"transcode started: {title} at {start:.0f} s, {plan.quality}, "
                 f"{encoder_label(encoder, plan)}")
        return job

    def _ended(self, job, error, detail):
        with self._lock:
            self._jobs.pop(job.id, None)
        self.activity.transcode_finished(job.id, error=error, detail=detail)
        if error:
            self.log(f"transcode failed: {error} {detail}".rstrip())

    def active_count(self):
        with self._lock:
            return len(self._jobs)

    def stop_all(self):
        """Ends every transcode and refuses new ones (the server is stopping)."""
        with self._lock:
            self._stopped = True
            jobs = list(self._jobs.values())
        for job in jobs:
            job.close(detail="The server stopped.")
