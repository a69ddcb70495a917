"""What the player fetches and reports: posters, the video file with HTTP ranges, the live
transcode, and the watch progress it sends while playing.

Files are only ever found through an id of the library or the External catalog, and only
served when they are still regular files inside the folder they were found in (served_files).
"""

import json
import math
import os
import re
from email.utils import formatdate
from http import HTTPStatus

from .. import user_state
from ..config import read_config
from ..library import poster_path
from ..library.posters import artwork_folder
from ..library.served_files import open_inside
from . import media
from .handler_base import BadRequest, HandlerBase
from .transcoder import TranscodeBusy

# A viewer whose player reads nothing of a stream for this long has left.
STALL_SECONDS = 300
# The file is handed to the kernel (sendfile) this much at a time, so that the bytes sent show
# in the activity status while a long range is sent.
SENDFILE_CHUNK_BYTES = 16 * 1024 * 1024
MAX_JSON_BYTES = 4096
MAX_POSITION_SECONDS = 7 * 24 * 3600

# Range positions: ASCII digits only, and no more than any file can have.
POSITION = re.compile(r"[0-9]{0,18}")
START_SECONDS = re.compile(r"[0-9]{1,9}(?:\.[0-9]{1,6})?")
TRACK_NUMBER = re.compile(r"[0-9]{1,3}")

VIDEO_TYPES = {".mp4": "video/mp4", ".m4v": "video/mp4", ".mov": "video/mp4",
               ".webm": "video/webm", ".mkv": "video/x-matroska", ".avi": "video/x-msvideo",
               ".ts": "video/mp2t", ".m2ts": "video/mp2t", ".mpg": "video/mpeg",
               ".mpeg": "video/mpeg", ".wmv": "video/x-ms-wmv"}


def parse_range(header, size):
    """(start, end) inclusive for a single "bytes=" range, None to send the whole file, or
    "unsatisfiable". Malformed headers and several ranges are ignored, as HTTP allows."""
    if not header:
        return None
    unit, _, spec = header.strip().partition("=")
    if unit.strip().lower() != "bytes" or "," in spec:
        return None
    first, dash, last = spec.strip().partition("-")
    first, last = first.strip(), last.strip()
    if not dash or not POSITION.fullmatch(first) or not POSITION.fullmatch(last) or not (first or last):
        return None
    if not first:  # the last N bytes
        length = int(last)
        if length == 0 or size == 0:
            return "unsatisfiable"
        return max(0, size - length), size - 1
    start = int(first)
    end = int(last) if last else size - 1
    if last and end < start:
        return None
    if start >= size:
        return "unsatisfiable"
    return start, min(end, size - 1)


class MediaHandlers(HandlerBase):
    """GET /poster/<id>, /stream/<id>, /transcode/<id> and POST /api/progress."""

    # -- media ------------------------------------------------------------------------------

    def _poster(self, item_id):
        path = poster_path(self.app.folder, item_id)
        try:
            if path is None:
                raise FileNotFoundError()
            with open_inside(path, [artwork_folder(self.app.folder)]) as poster:
                data = poster.stream.read()
        except OSError:
            return self._plain(HTTPStatus.NOT_FOUND, "There is no poster for that video.")
        self._body(HTTPStatus.OK, "image/jpeg", data, cache="private, max-age=300")

    def _open_video(self, item_id):
        """(movie record, OpenedFile) of a library or External video; the caller closes it."""
        found = self.app.video(item_id)
        if found is None:
            raise BadRequest(HTTPStatus.NOT_FOUND, "There is no such video in the library.")
        movie, external = found
        try:
            return movie, self.app.open_video(movie, external)
        except OSError:
            raise BadRequest(HTTPStatus.NOT_FOUND, "The video file is not available right now.") from None

    def _stream(self, item_id):
        movie, opened = self._open_video(item_id)
        with opened:
            info = opened.info
            size = info.st_size
            etag = f"\"{size:x}-{info.st_mtime_ns:x}\""
            common = [("Accept-Ranges", "bytes"), ("ETag", etag),
                      ("Last-Modified", formatdate(info.st_mtime, usegmt=True))]
            wanted = self.headers.get("Range")
            if_range = self.headers.get("If-Range")
            if if_range is not None and if_range.strip() != etag:
                wanted = None
            selected = parse_range(wanted, size)
            if selected == "unsatisfiable":
                return self._plain(HTTPStatus.REQUESTED_RANGE_NOT_SATISFIABLE,
                                   "That range is outside the file.",
                                   headers=[("Content-Range", f"bytes */{size}"), *common])
            content_type = VIDEO_TYPES.get(os.path.splitext(movie["sourcePath"])[1].lower(),
                                           "application/octet-stream")
            if selected is None:
                start, end, status, headers = 0, size - 1, HTTPStatus.OK, common
            else:
                start, end = selected
                status = HTTPStatus.PARTIAL_CONTENT
                headers = [("Content-Range", f"bytes {start}-{end}/{size}"), *common]
            length = end - start + 1
            self._start(status, content_type, length, headers)
            if self.head or length <= 0:
                return
            self.connection.settimeout(STALL_SECONDS)
            with self.app.viewers.stream(self.session, self.client, movie["title"],
                                         self._quality()[1]) as activity:
                self._send_file(opened.stream, start, length, activity)

    def _send_file(self, stream, start, length, activity):
        """Sends `length` bytes of the file from `start`, without copying them through Python
        (the headers are already on the socket: wfile does not buffer)."""
        offset, end = start, start + length
        while offset < end:
            sent = self.connection.sendfile(stream, offset, min(SENDFILE_CHUNK_BYTES, end - offset))
            if not sent:
                # The file shrank while being sent; the promised length cannot be kept.
                self.close_connection = True
                return
            offset += sent
            activity.sent(sent)

    def _transcode(self, item_id):
        query = self._query()
        start, audio = query.get("start") or "0", query.get("audio") or "0"
        if not START_SECONDS.fullmatch(start) or not TRACK_NUMBER.fullmatch(audio):
            raise BadRequest(HTTPStatus.BAD_REQUEST, "start must be seconds and audio a track number.")
        start, audio = float(start), int(audio)
        movie, opened = self._open_video(item_id)
        with opened:
            self._transcode_file(movie, opened, start, audio)

    def _transcode_file(self, movie, opened, start, audio):
        try:
            info = self.app.prober.probe(opened)
        except OSError:
            raise BadRequest(HTTPStatus.NOT_FOUND, "The video file is not available right now.") from None
        if not info.has_video:
            raise BadRequest(HTTPStatus.UNPROCESSABLE_ENTITY, "That file holds no video that can be converted.")
        if info.duration and start >= info.duration:
            raise BadRequest(HTTPStatus.BAD_REQUEST, "start is outside the video.")
        if not 0 <= audio < max(1, len(info.audio_codecs)):
            raise BadRequest(HTTPStatus.BAD_REQUEST, "There is no such audio track.")
        config = read_config(self.app.folder)
        requested = media.requested_quality(config, self.client.remote)
        quality = media.resolved_quality(requested, self.client.remote)
        plan = media.plan_playback(info, quality, audio, allow_direct=False)
        if self.head:
            return self._start(HTTPStatus.OK, "video/mp4", headers=[("Transfer-Encoding", "chunked")])
        try:
            job = self.app.transcoder.start(
                session_id=self.session.id, source=opened, title=movie["title"],
                plan=plan, requested_quality=requested, start=start, audio_index=audio,
                buffer_seconds=media.startup_buffer_seconds(config))
        except TranscodeBusy:
            return self._plain(HTTPStatus.SERVICE_UNAVAILABLE,
                               "Too many videos are being converted right now. Try again in a moment.",
                               headers=[("Retry-After", "10")])
        except OSError as error:
            self.app.log(f"could not start FFmpeg: {error.strerror or error}")
            return self._plain(HTTPStatus.SERVICE_UNAVAILABLE, "The video converter could not be started.")
        error, detail = "", ""
        try:
            self._start(HTTPStatus.OK, "video/mp4", headers=[("Transfer-Encoding", "chunked")])
            self.connection.settimeout(STALL_SECONDS)
            with self.app.viewers.stream(self.session, self.client, movie["title"], quality) as activity:
                def write(chunk):
                    self.wfile.write(b"%X\r\n%b\r\n" % (len(chunk), chunk))
                    activity.sent(len(chunk))

                if job.pump(write):
                    error, detail = job.finish()
                    if not error:
                        self.wfile.write(b"0\r\n\r\n")
            if error or not job.process.returncode == 0:
                # Without the last chunk the player sees a broken stream, not a short film.
                self.close_connection = True
        except (ConnectionError, TimeoutError):
            detail = "The viewer left."
            self.close_connection = True
        finally:
            job.close(error, detail)

    # -- watch progress ---------------------------------------------------------------------

    def _progress_body(self):
        body = self._read_body(MAX_JSON_BYTES)
        try:
            value = json.loads(body.decode("utf-8"))
        except (ValueError, RecursionError):
            # Not UTF-8 or not JSON (both ValueErrors), or nested deeper than the parser goes.
            raise BadRequest(HTTPStatus.BAD_REQUEST, "The progress report is not JSON.") from None
        if not isinstance(value, dict):
            raise BadRequest(HTTPStatus.BAD_REQUEST, "The progress report must be an object.")
        position, duration = value.get("position"), value.get("duration")

        def seconds(number):
            return (type(number) in (int, float) and math.isfinite(number)
                    and 0 <= number <= MAX_POSITION_SECONDS)

        if not isinstance(value.get("id"), str) or not seconds(position) \
                or not (duration is None or seconds(duration)) \
                or not isinstance(value.get("playing", False), bool):
            raise BadRequest(HTTPStatus.BAD_REQUEST,
                             "A progress report needs an id, a position in seconds, and may give "
                             "a duration and whether the video is playing.")
        return value["id"], float(position), float(duration) if duration else None, value.get("playing", False)

    def _progress_report(self):
        """POST /api/progress {"id", "position", "duration", "playing"}: the player's report."""
        item_id, position, duration, playing = self._progress_body()
        found = self.app.video(item_id)
        if found is None:
            return self._plain(HTTPStatus.NOT_FOUND, "There is no such video in the library.")
        movie, _ = found
        self.app.viewers.player(self.session, self.client, movie["title"], self._quality()[1], playing)
        if self.session.read_only:
            return self._json(HTTPStatus.OK, {"saved": False, "reason": "This account is read-only."})
        user_state.save_progress(self.app.folder, self.session.username, movie["id"], position, duration)
        self._json(HTTPStatus.OK, {"saved": True})
