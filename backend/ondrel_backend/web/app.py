"""The web library's requests: routing, sign-in, pages, media and watch progress.

Every request first passes the Host check. Pages need a session and send the browser to the
sign-in page without one; media, posters and the progress API answer 401 instead. Viewers see
the maintenance notice while maintenance mode is on; the administrator does not.
"""

import ipaddress
import json
import math
import os
import re
import stat
import sys
import time
import traceback
from email.utils import formatdate
from http import HTTPStatus
from http.server import BaseHTTPRequestHandler
from pathlib import Path
from urllib.parse import parse_qs, urlsplit

from .. import accounts, user_state
from ..config import read_config
from ..library import find_movie, is_movie_id, movies_with_overrides, poster_path
from ..store import StoreError
from . import media, pages
from .external import ExternalCatalog, configured_folder
from .hosts import HostCheck, is_loopback
from .ratelimit import LoginLimiter
from .sessions import Sessions, clearing_cookie_header, cookie_from, cookie_header
from .theme import ThemeFile
from .transcoder import TranscodeBusy, Transcoder
from .viewers import Client, Viewers

STATIC_FOLDER = Path(__file__).resolve().parent / "static"
STATIC_TYPES = {".css": "text/css; charset=utf-8", ".js": "text/javascript; charset=utf-8",
                ".svg": "image/svg+xml"}
STATIC_NAME = re.compile(r"[a-z0-9-]+\.(?:css|js|svg)")

# A kept-alive connection that sends nothing for this long is closed.
IDLE_SECONDS = 60
# A viewer whose player reads nothing of a stream for this long has left.
STALL_SECONDS = 300
FILE_CHUNK_BYTES = 256 * 1024
MAX_FORM_BYTES = 4096
MAX_JSON_BYTES = 4096
MAX_POSITION_SECONDS = 7 * 24 * 3600

CONTENT_SECURITY_POLICY = ("default-src 'self'; img-src 'self'; media-src 'self'; style-src 'self'; "
                           "script-src 'self'; object-src 'none'; base-uri 'none'; "
                           "form-action 'self'; frame-ancestors 'none'")
VIDEO_TYPES = {".mp4": "video/mp4", ".m4v": "video/mp4", ".mov": "video/mp4",
               ".webm": "video/webm", ".mkv": "video/x-matroska", ".avi": "video/x-msvideo",
               ".ts": "video/mp2t", ".m2ts": "video/mp2t", ".mpg": "video/mpeg",
               ".mpeg": "video/mpeg", ".wmv": "video/x-ms-wmv"}

# Route kinds: "page" sends a browser without a session to sign in, "media" answers 401.
ROUTES = [
    ("GET", re.compile(r"/login"), "login_form", None),
    ("POST", re.compile(r"/login"), "login_submit", None),
    ("POST", re.compile(r"/logout"), "logout", None),
    ("GET", re.compile(r"/theme\.css"), "theme", None),
    ("GET", re.compile(r"/static/([^/]+)"), "static", None),
    ("GET", re.compile(r"/"), "library", "page"),
    ("GET", re.compile(r"/movie/([^/]+)"), "film", "page"),
    ("GET", re.compile(r"/external"), "external_list", "page"),
    ("GET", re.compile(r"/external/([^/]+)"), "external_film", "page"),
    ("GET", re.compile(r"/poster/([^/]+)"), "poster", "media"),
    ("GET", re.compile(r"/stream/([^/]+)"), "stream", "media"),
    ("GET", re.compile(r"/transcode/([^/]+)"), "transcode", "media"),
    ("POST", re.compile(r"/api/progress"), "progress_report", "media"),
]


class BadRequest(Exception):
    def __init__(self, status, text):
        super().__init__(text)
        self.status = status
        self.text = text


def safe_next(value):
    """A local path to return to after signing in; "/" for anything else."""
    if (isinstance(value, str) and value.startswith("/") and not value.startswith("//")
            and "\\" not in value and len(value) <= 512 and value.isprintable()
            and not value.startswith(("/login", "/logout"))):
        return value
    return "/"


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
    if not dash or (first and not first.isdigit()) or (last and not last.isdigit()) or not (first or last):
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


class WebApp:
    """What the request handlers share; one per server."""

    def __init__(self, folder, activity, bind_host="127.0.0.1", log=None):
        self.folder = Path(folder)
        self.activity = activity
        self.log = log or (lambda message: print(message, flush=True))
        self.hosts = HostCheck(self.folder, bind_host)
        self.sessions = Sessions(self.folder)
        self.limiter = LoginLimiter()
        self.theme = ThemeFile(self.folder)
        self.prober = media.Prober()
        self.transcoder = Transcoder(activity, self.log)
        self.viewers = Viewers(activity)
        self.external = ExternalCatalog(self.folder, self.log)
        self.static = {}
        for path in STATIC_FOLDER.iterdir():
            if STATIC_NAME.fullmatch(path.name):
                self.static[path.name] = (STATIC_TYPES[path.suffix], path.read_bytes())

    def stop(self):
        self.transcoder.stop_all()

    def video(self, item_id):
        """(record, is_external) for an id of the library or of the External catalog, else None.

        The record has the library's movie keys; its "sourcePath" comes from the index or the
        catalog, never from the request."""
        if not is_movie_id(item_id):
            return None
        movie = find_movie(self.folder, item_id)
        if movie is not None and movie["sourcePath"]:
            return movie, False
        item = self.external.find(item_id)
        if item is None:
            return None
        return {"id": item["id"], "title": item["title"], "year": item.get("year", ""),
                "genre": "", "director": "", "cast": "", "description": "",
                "sourcePath": item["sourcePath"], "duration": None, "audioTracks": []}, True


class WebRequestHandler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    timeout = IDLE_SECONDS

    def version_string(self):
        return "Ondrel"

    def log_message(self, format, *args):
        # Requests are not logged one by one; sign-ins, transcodes and failures are.
        pass

    def do_GET(self):
        self._dispatch("GET")

    def do_HEAD(self):
        self._dispatch("HEAD")

    def do_POST(self):
        self._dispatch("POST")

    # -- dispatch ---------------------------------------------------------------------------

    def _dispatch(self, method):
        self.app = self.server.app
        self.head = method == "HEAD"
        self.sent_headers = False
        self.bytes_out = 0
        self.body_read = False
        self.session = None
        try:
            self.client = self._client()
            if not self.app.hosts.allowed(self.headers.get("Host")):
                return self._plain(HTTPStatus.MISDIRECTED_REQUEST,
                                   "This server does not answer to that host name.")
            parts = urlsplit(self.path)
            self.query = parts.query
            route, arguments, allowed = self._route("GET" if self.head else method, parts.path)
            if route is None:
                if allowed:
                    return self._plain(HTTPStatus.METHOD_NOT_ALLOWED, "Method not allowed.",
                                       headers=[("Allow", ", ".join(sorted(allowed)))])
                return self._plain(HTTPStatus.NOT_FOUND, "Not found.")
            _, _, name, kind = route
            if method == "POST" and not self._same_origin():
                return self._plain(HTTPStatus.FORBIDDEN, "This form was sent from another site.")
            if kind is not None:
                self.session = self.app.sessions.verify(cookie_from(self.headers.get("Cookie")))
                if self.session is None:
                    if kind == "page":
                        return self._redirect(pages.login_location(safe_next(self.path)))
                    return self._plain(HTTPStatus.UNAUTHORIZED, "Sign in first.")
                if not self.session.is_admin and accounts.maintenance_enabled(self.app.folder):
                    if kind == "page":
                        return self._html(HTTPStatus.SERVICE_UNAVAILABLE,
                                          pages.maintenance_page(self.session))
                    return self._plain(HTTPStatus.SERVICE_UNAVAILABLE,
                                       "The library is down for maintenance.")
            getattr(self, "_" + name)(*arguments)
        except BadRequest as error:
            self._plain(error.status, error.text)
        except (ConnectionError, TimeoutError):
            self.close_connection = True
        except StoreError as error:
            self.app.log(f"web request failed: {error}")
            self._plain(HTTPStatus.SERVICE_UNAVAILABLE, "The server cannot read its files right now.")
        except Exception:
            print(f"error answering {method} {self.path.split('?')[0]}:", file=sys.stderr, flush=True)
            traceback.print_exc(file=sys.stderr)
            self._plain(HTTPStatus.INTERNAL_SERVER_ERROR, "Something went wrong on the server.")
        finally:
            if method == "POST" and not self.body_read:
                # An unread body would be taken for the next request on this connection.
                self.close_connection = True
            if self.session is not None:
                self.app.viewers.seen(self.session, self.client, self.bytes_out)

    @staticmethod
    def _route(method, path):
        allowed = set()
        for route in ROUTES:
            match = route[1].fullmatch(path)
            if match:
                if route[0] == method:
                    return route, match.groups(), allowed
                allowed.add(route[0])
        if "GET" in allowed:
            allowed.add("HEAD")
        return None, (), allowed

    def _client(self):
        peer = self.client_address[0]
        if peer.startswith("::ffff:"):
            peer = peer[7:]
        forwarded = self.headers.get("X-Forwarded-For")
        # Only the gateway on this computer may say who the viewer is.
        if forwarded and is_loopback(peer):
            try:
                address = str(ipaddress.ip_address(forwarded.split(",")[-1].strip()))
            except ValueError:
                address = peer
            secure = (self.headers.get("X-Forwarded-Proto") or "").strip().lower() == "https"
            return Client(address, True, secure)
        return Client(peer, False, False)

    def _same_origin(self):
        origin = self.headers.get("Origin")
        if origin is None:
            return True  # not a browser form, or a browser that sends no Origin on same-site posts
        parts = urlsplit(origin)
        return bool(parts.netloc) and parts.netloc.lower() == (self.headers.get("Host") or "").strip().lower()

    # -- responses --------------------------------------------------------------------------

    def _start(self, status, content_type, length=None, headers=(), cache="no-store"):
        self.send_response(status)
        self.send_header("Content-Type", content_type)
        if length is not None:
            self.send_header("Content-Length", str(length))
        self.send_header("Cache-Control", cache)
        self.send_header("X-Content-Type-Options", "nosniff")
        self.send_header("Referrer-Policy", "same-origin")
        self.send_header("X-Frame-Options", "DENY")
        if content_type.startswith("text/html"):
            self.send_header("Content-Security-Policy", CONTENT_SECURITY_POLICY)
        for name, value in headers:
            self.send_header(name, value)
        self.end_headers()
        self.sent_headers = True

    def _body(self, status, content_type, body, headers=(), cache="no-store"):
        if self.sent_headers:
            self.close_connection = True
            return
        self._start(status, content_type, len(body), headers, cache)
        if not self.head:
            self.wfile.write(body)
            self.bytes_out += len(body)

    def _plain(self, status, text, headers=()):
        self._body(status, "text/plain; charset=utf-8", (text + "\n").encode("utf-8"), headers)

    def _html(self, status, body, headers=()):
        self._body(status, "text/html; charset=utf-8", body, headers)

    def _json(self, status, value):
        self._body(status, "application/json", json.dumps(value).encode("utf-8"))

    def _redirect(self, location, status=HTTPStatus.FOUND, headers=()):
        self._body(status, "text/plain; charset=utf-8", f"See {location}\n".encode("utf-8"),
                   [("Location", location), *headers])

    def _read_body(self, limit):
        if self.headers.get("Transfer-Encoding"):
            self.close_connection = True
            raise BadRequest(HTTPStatus.LENGTH_REQUIRED, "Send the form with a Content-Length.")
        length = self.headers.get("Content-Length")
        if length is None:
            raise BadRequest(HTTPStatus.LENGTH_REQUIRED, "Send the form with a Content-Length.")
        if not length.strip().isdigit():
            self.close_connection = True
            raise BadRequest(HTTPStatus.BAD_REQUEST, "The Content-Length is not a number.")
        length = int(length)
        if length > limit:
            self.close_connection = True  # the rest of the body is never read
            raise BadRequest(HTTPStatus.REQUEST_ENTITY_TOO_LARGE, "The form is too large.")
        body = self.rfile.read(length)
        self.body_read = True
        if len(body) != length:
            self.close_connection = True
            raise BadRequest(HTTPStatus.BAD_REQUEST, "The form arrived incomplete.")
        return body

    def _form(self):
        body = self._read_body(MAX_FORM_BYTES)
        content_type = (self.headers.get("Content-Type") or "").split(";")[0].strip().lower()
        if content_type != "application/x-www-form-urlencoded":
            raise BadRequest(HTTPStatus.UNSUPPORTED_MEDIA_TYPE, "Send the form as a web form.")
        try:
            fields = parse_qs(body.decode("utf-8"), keep_blank_values=True, strict_parsing=bool(body),
                              max_num_fields=8)
        except (UnicodeDecodeError, ValueError):
            raise BadRequest(HTTPStatus.BAD_REQUEST, "The form could not be read.") from None
        if any(len(values) != 1 for values in fields.values()):
            raise BadRequest(HTTPStatus.BAD_REQUEST, "A field of the form was sent twice.")
        return {key: values[0] for key, values in fields.items()}

    def _query(self):
        try:
            fields = parse_qs(self.query, keep_blank_values=True, max_num_fields=8)
        except ValueError:
            raise BadRequest(HTTPStatus.BAD_REQUEST, "The query could not be read.") from None
        return {key: values[-1] for key, values in fields.items()}

    # -- sign-in ----------------------------------------------------------------------------

    def _cookie_secure(self):
        return self.client.secure

    def _login_form(self):
        query = self._query()
        next_path = safe_next(query.get("next", "/"))
        if self.app.sessions.verify(cookie_from(self.headers.get("Cookie"))) is not None:
            return self._redirect(next_path)
        self._html(HTTPStatus.OK, pages.login_page(next_path=next_path))

    def _login_submit(self):
        fields = self._form()
        username = fields.get("username", "").strip()
        password = fields.get("password", "")
        next_path = safe_next(fields.get("next", "/"))
        shown = username if username.isprintable() and len(username) <= 64 else ""
        if not username or not password:
            return self._html(HTTPStatus.BAD_REQUEST, pages.login_page(
                "Enter your user name and password.", next_path, shown, error=True))
        limiter, address = self.app.limiter, self.client.ip
        if limiter.locked_for(address, username) > 0:
            return self._locked_out(next_path, shown)
        account = accounts.verify_password(self.app.folder, username, password)
        if account is None:
            delay, locked = limiter.failed(address, username)
            self.app.log(f"failed sign-in as {shown or '(unreadable name)'} from {address}")
            time.sleep(delay)
            if locked:
                self.app.log(f"sign-in as {shown or '(unreadable name)'} from {address} refused "
                             "for 5 minutes after repeated failures")
                return self._locked_out(next_path, shown)
            return self._html(HTTPStatus.UNAUTHORIZED, pages.login_page(
                "That user name and password do not match.", next_path, shown, error=True))
        limiter.succeeded(address, username)
        value, session = self.app.sessions.issue(account)
        self.session = session
        self.app.log(f"{account.username} signed in from {address}"
                     + (" through the gateway" if self.client.remote else ""))
        self._redirect(next_path, HTTPStatus.SEE_OTHER,
                       [("Set-Cookie", cookie_header(value, self._cookie_secure()))])

    def _locked_out(self, next_path, shown):
        self._html(HTTPStatus.TOO_MANY_REQUESTS, pages.login_page(
            "Too many failed sign-ins. Try again in 5 minutes.", next_path, shown, error=True),
            headers=[("Retry-After", "300")])

    def _logout(self):
        if self.headers.get("Content-Length"):
            self._read_body(MAX_FORM_BYTES)  # the form has no fields that matter
        session = self.app.sessions.verify(cookie_from(self.headers.get("Cookie")))
        if session is not None:
            self.app.sessions.end(session)
            self.app.viewers.signed_out(session)
        self._redirect("/login", HTTPStatus.SEE_OTHER,
                       [("Set-Cookie", clearing_cookie_header(self._cookie_secure()))])

    # -- public files -----------------------------------------------------------------------

    def _theme(self):
        self._body(HTTPStatus.OK, "text/css; charset=utf-8", self.app.theme.css().encode("utf-8"),
                   cache="no-cache")

    def _static(self, name):
        entry = self.app.static.get(name)
        if entry is None:
            return self._plain(HTTPStatus.NOT_FOUND, "Not found.")
        self._body(HTTPStatus.OK, entry[0], entry[1], cache="no-cache")

    # -- pages ------------------------------------------------------------------------------

    def _banner(self):
        if self.session.is_admin and accounts.maintenance_enabled(self.app.folder):
            return "Maintenance mode is on: viewers see a maintenance notice instead of the library."
        return ""

    def _watch_progress(self):
        return user_state.progress_of(self.app.folder, self.session.username)

    def _library(self):
        query = self._query().get("q", "").strip()[:200]
        movies = movies_with_overrides(self.app.folder)
        if query:
            needle = query.casefold()
            movies = [movie for movie in movies
                      if any(needle in (movie.get(key) or "").casefold()
                             for key in ("title", "year", "director", "cast", "genre"))]
        posters = {movie["id"] for movie in movies if poster_path(self.app.folder, movie["id"])}
        self._html(HTTPStatus.OK, pages.library_page(self.session, movies, query, posters,
                                                     self._watch_progress(), self._banner()))

    def _external_list(self):
        items = self.app.external.items(refresh=True)
        folder_set = configured_folder(self.app.folder) is not None
        self._html(HTTPStatus.OK, pages.external_page(self.session, items, folder_set, self._banner()))

    def _film(self, item_id):
        self._film_page(item_id, external=False)

    def _external_film(self, item_id):
        self._film_page(item_id, external=True)

    def _film_page(self, item_id, external):
        found = self.app.video(item_id)
        if found is None or found[1] != external:
            return self._html(HTTPStatus.NOT_FOUND, pages.message_page(
                "Not found", "There is no such video in the library."))
        movie, _ = found
        playback = {"external": external, "direct": "", "transcode": f"/transcode/{movie['id']}",
                    "duration": movie.get("duration"), "note": "", "error": ""}
        try:
            info = self.app.prober.probe(movie["sourcePath"])
        except OSError:
            info = None
        if info is None or not info.has_video:
            playback["error"] = "This video cannot be played right now: its file is missing or unreadable."
        else:
            requested, quality = self._quality()
            plan = media.plan_playback(info, quality)
            playback["duration"] = info.duration or movie.get("duration")
            label = media.QUALITY_LABELS.get(quality, quality)
            if plan.mode == "direct":
                playback["direct"] = f"/stream/{movie['id']}"
                playback["note"] = f"Quality: {label} · played as it is."
            else:
                playback["note"] = f"Quality: {label} · converted while you watch."
        resume = self._watch_progress().get(movie["id"], {}).get("position")
        has_poster = not external and poster_path(self.app.folder, movie["id"]) is not None
        self._html(HTTPStatus.OK, pages.film_page(self.session, movie, has_poster, playback,
                                                  resume if resume and resume > 5 else None,
                                                  self._banner()))

    def _quality(self):
        """(the owner's setting, the quality it means) for this viewer."""
        requested = media.requested_quality(read_config(self.app.folder), self.client.remote)
        return requested, media.resolved_quality(requested, self.client.remote)

    # -- media ------------------------------------------------------------------------------

    def _poster(self, item_id):
        path = poster_path(self.app.folder, item_id)
        if path is None:
            return self._plain(HTTPStatus.NOT_FOUND, "There is no poster for that video.")
        try:
            data = path.read_bytes()
        except OSError:
            return self._plain(HTTPStatus.NOT_FOUND, "There is no poster for that video.")
        self._body(HTTPStatus.OK, "image/jpeg", data, cache="private, max-age=300")

    def _open_video(self, item_id):
        found = self.app.video(item_id)
        if found is None:
            raise BadRequest(HTTPStatus.NOT_FOUND, "There is no such video in the library.")
        movie, _ = found
        try:
            stream = open(movie["sourcePath"], "rb")
        except OSError:
            raise BadRequest(HTTPStatus.NOT_FOUND, "The video file is not available right now.") from None
        info = os.fstat(stream.fileno())
        if not stat.S_ISREG(info.st_mode):
            stream.close()
            raise BadRequest(HTTPStatus.NOT_FOUND, "The video file is not available right now.")
        return movie, stream, info

    def _stream(self, item_id):
        movie, stream, info = self._open_video(item_id)
        with stream:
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
            stream.seek(start)
            with self.app.viewers.stream(self.session, self.client, movie["title"],
                                         self._quality()[1]) as activity:
                remaining = length
                while remaining > 0:
                    chunk = stream.read(min(FILE_CHUNK_BYTES, remaining))
                    if not chunk:
                        # The file shrank while being sent; the promised length cannot be kept.
                        self.close_connection = True
                        return
                    self.wfile.write(chunk)
                    activity.sent(len(chunk))
                    remaining -= len(chunk)

    def _transcode(self, item_id):
        movie, stream, _ = self._open_video(item_id)
        stream.close()
        query = self._query()
        try:
            start = float(query.get("start", "0") or "0")
            audio = int(query.get("audio", "0") or "0")
        except ValueError:
            raise BadRequest(HTTPStatus.BAD_REQUEST, "start must be seconds and audio a track number.") from None
        try:
            info = self.app.prober.probe(movie["sourcePath"])
        except OSError:
            raise BadRequest(HTTPStatus.NOT_FOUND, "The video file is not available right now.") from None
        if not info.has_video:
            raise BadRequest(HTTPStatus.UNPROCESSABLE_ENTITY, "That file holds no video that can be converted.")
        if not math.isfinite(start) or start < 0 or (info.duration and start >= info.duration):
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
                session_id=self.session.id, source=movie["sourcePath"], title=movie["title"],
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
        except (UnicodeDecodeError, json.JSONDecodeError):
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
