"""What a browser can play, and how a movie reaches it: the file as it is, or a live transcode.

The scanner's index has no video codec, so a movie is probed with FFmpeg the first time it is
played (the result is kept while the file keeps its size and modification time).
"""

import collections
import os
import re
import subprocess
import threading
from dataclasses import dataclass, field

from ..library.ffmpeg import ffmpeg_executable, input_argument
from ..library.probe import STREAM, parse_description

PROBE_TIMEOUT_SECONDS = 30
PROBE_CACHE_SIZE = 256

INPUT = re.compile(r"^Input #0, ([\w,]+), from ")
SIZE = re.compile(r"[ ,](\d{2,5})x(\d{2,5})(?=[ ,\[]|$)")
PIXEL_FORMAT = re.compile(r"\b((?:yuvj?|nv|p0|gray|rgb|bgr|gbr)\w*)")

# Every current browser plays these as a file: MP4 (and QuickTime, the same format) with H.264
# in 8-bit 4:2:0, and WebM with VP8 or VP9.
MP4_FAMILY = {"mov", "mp4", "m4a", "3gp"}
MP4_VIDEO = {"h264"}
MP4_AUDIO = {"aac", "mp3"}
WEBM_VIDEO = {"vp8", "vp9"}
WEBM_AUDIO = {"opus", "vorbis"}
PLAIN_PIXEL_FORMATS = {"yuv420p", "yuvj420p"}

QUALITIES = ("auto", "original", "medium", "low")
# Transcode heights; "original" keeps the size, but never above 1080 lines.
QUALITY_HEIGHTS = {"original": 1080, "medium": 720, "low": 480}
QUALITY_LABELS = {"original": "Original", "medium": "Medium (720p)", "low": "Low (480p)"}
DEFAULT_STARTUP_BUFFER_SECONDS = 120
MAX_STARTUP_BUFFER_SECONDS = 600


@dataclass
class MediaInfo:
    formats: set = field(default_factory=set)
    duration: float = None
    video_codec: str = ""
    pixel_format: str = ""
    width: int = 0
    height: int = 0
    audio_codecs: list = field(default_factory=list)

    @property
    def has_video(self):
        return bool(self.video_codec)


def parse_media(text):
    """MediaInfo from FFmpeg's description of an input on standard error."""
    described = parse_description(text)
    info = MediaInfo(duration=described.duration,
                     audio_codecs=[track["codec"] for track in described.audio_tracks])
    for line in text.splitlines():
        match = INPUT.match(line)
        if match and not info.formats:
            info.formats = set(match.group(1).split(","))
            continue
        match = STREAM.match(line)
        if match and match.group(3) == "Video" and "(attached pic)" not in line and not info.video_codec:
            description = match.group(4)
            info.video_codec = description.split(" ", 1)[0].rstrip(",").lower()
            pixel = PIXEL_FORMAT.search(description.split(",", 1)[1] if "," in description else "")
            info.pixel_format = pixel.group(1) if pixel else ""
            size = SIZE.search(description)
            if size:
                info.width, info.height = int(size.group(1)), int(size.group(2))
    return info


class Prober:
    """Probes files with FFmpeg, remembering the last results.

    `opener(path)` opens a file to probe (an OpenedFile) or raises OSError; FFmpeg reads the
    descriptor it returns, never the name."""

    def __init__(self, opener):
        self.opener = opener
        self._lock = threading.Lock()
        self._cache = collections.OrderedDict()

    def probe(self, source):
        """MediaInfo of `source` (a path, or an OpenedFile to probe as it is); OSError when it
        cannot be read or FFmpeg cannot run."""
        if isinstance(source, (str, os.PathLike)):
            with self.opener(source) as opened:
                return self.probe(opened)
        key = (source.real_path, source.info.st_size, source.info.st_mtime_ns)
        with self._lock:
            if key in self._cache:
                self._cache.move_to_end(key)
                return self._cache[key]
        try:
            result = subprocess.run([ffmpeg_executable(), "-hide_banner", "-nostdin",
                                     "-i", input_argument(source.child_path)],
                                    stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                    stderr=subprocess.PIPE, timeout=PROBE_TIMEOUT_SECONDS,
                                    pass_fds=(source.fileno(),))
        except subprocess.TimeoutExpired as error:
            raise OSError(f"FFmpeg took too long to read {os.path.basename(source.real_path)}") from error
        info = parse_media(result.stderr.decode("utf-8", errors="replace"))
        with self._lock:
            self._cache[key] = info
            while len(self._cache) > PROBE_CACHE_SIZE:
                self._cache.popitem(last=False)
        return info


def direct_playable(info):
    if not info.has_video:
        return False
    first_audio = info.audio_codecs[0] if info.audio_codecs else None
    if info.formats & MP4_FAMILY:
        return (info.video_codec in MP4_VIDEO and info.pixel_format in PLAIN_PIXEL_FORMATS
                and (first_audio is None or first_audio in MP4_AUDIO))
    if "webm" in info.formats:
        return info.video_codec in WEBM_VIDEO and (first_audio is None or first_audio in WEBM_AUDIO)
    return False


def requested_quality(config, remote):
    """The owner's quality setting for a local or a remote viewer ("auto" when unset)."""
    value = config.get("streamingRemoteQuality" if remote else "streamingLocalQuality")
    return value if value in QUALITIES else "auto"


def resolved_quality(requested, remote):
    """"auto" is the file as it is at home and medium over the internet."""
    if requested == "auto":
        return "medium" if remote else "original"
    return requested


def startup_buffer_seconds(config):
    value = config.get("transcodeStartupBufferSeconds")
    if type(value) in (int, float) and 0 < value <= MAX_STARTUP_BUFFER_SECONDS:
        return float(value)
    return float(DEFAULT_STARTUP_BUFFER_SECONDS)


@dataclass
class Plan:
    """How one movie is played: "direct" (the file) or "transcode"; for a transcode whether the
    video is copied as it is (only the container changes) and the height to scale to."""
    mode: str
    quality: str
    copy_video: bool = False
    height: int = 0


def plan_playback(info, quality, audio_index=0, allow_direct=True):
    """The Plan for a movie at a resolved quality with its audio track `audio_index`.

    "original" plays a playable file as it is whatever its size; "medium" and "low" only when it
    is no taller than their height. Choosing another audio track than the first always needs a
    transcode, since a browser plays the first track of a file.
    """
    limit = QUALITY_HEIGHTS.get(quality, QUALITY_HEIGHTS["original"])
    small_enough = quality == "original" or 0 < info.height <= limit
    if allow_direct and audio_index == 0 and small_enough and direct_playable(info):
        return Plan("direct", quality)
    copy = small_enough and info.video_codec in MP4_VIDEO and info.pixel_format in PLAIN_PIXEL_FORMATS
    return Plan("transcode", quality, copy_video=copy, height=0 if copy else limit)
