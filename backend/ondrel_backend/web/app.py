"""The web library's application object and its routing: which handler answers a request, and
the checks every request passes before it gets there.

A request that comes through the gateway first passes the gateway's limits (connection_limits.py);
then every request passes the Host check. Pages need a session and send the browser to the
sign-in page without one; media, posters and the progress API answer 401 instead. Viewers see
the maintenance notice while maintenance mode is on; the administrator does not.
"""

import io
import ipaddress
import re
import sys
import traceback
from http import HTTPStatus
from pathlib import Path
from urllib.parse import urlsplit

from .. import accounts
from ..library import find_movie, is_movie_id
from ..library.served_files import movie_folders, open_inside
from ..log_lines import one_line
from ..store import StoreError
from . import media, pages
from .auth_handlers import AuthHandlers, safe_next
from .connection_limits import BUSY_TEXT, RETRY_AFTER_SECONDS, remote_viewer
from .external import ExternalCatalog, configured_folder
from .handler_base import BadRequest
from .hosts import HostCheck, is_loopback
from .media_handlers import MediaHandlers
from .page_handlers import PageHandlers
from .ratelimit import LoginLimiter
from .request_reader import REQUEST_SECONDS, RequestReader
from .sessions import Sessions, cookie_from
from .theme import ThemeFile
from .transcoder import Transcoder
from .viewers import Client, Viewers

STATIC_FOLDER = Path(__file__).resolve().parent / "static"
STATIC_TYPES = {".css": "text/css; charset=utf-8", ".js": "text/javascript; charset=utf-8",
                ".svg": "image/svg+xml"}
STATIC_NAME = re.compile(r"[a-z0-9-]+\.(?:css|js|svg)")

# A kept-alive connection that sends nothing for this long is closed.
IDLE_SECONDS = 60

# Route kinds: "page" sends a browser without a session to sign in, "media" answers 401.
ROUTES = [
    ("GET", re.compile(r"/login"), "login_form", None),
    ("POST", re.compile(r"/login"), "login_submit", None),
    ("POST", re.compile(r"/logout"), "logout", None),
    ("GET", re.compile(r"/theme\.css"), "theme", None),
    ("GET", re.compile(r"/static/([^/]+)"), "static", None),
    ("GET", re.compile(r"/favicon\.ico"), "favicon", None),
    ("GET", re.compile(r"/"), "library", "page"),
    ("GET", re.compile(r"/movie/([^/]+)"), "film", "page"),
    ("GET", re.compile(r"/external"), "external_list", "page"),
    ("GET", re.compile(r"/external/([^/]+)"), "external_film", "page"),
    ("GET", re.compile(r"/poster/([^/]+)"), "poster", "media"),
    ("GET", re.compile(r"/stream/([^/]+)"), "stream", "media"),
    ("GET", re.compile(r"/transcode/([^/]+)"), "transcode", "media"),
    ("POST", re.compile(r"/api/progress"), "progress_report", "media"),
]


class WebApp:
    """What the request handlers share; one per server."""

    def __init__(self, folder, activity, bind_host="127.0.0.1", log=None):
        self.folder = Path(folder)
        self.activity = activity
        sink = log or (lambda message: print(message, flush=True))
        self.log = lambda message: sink(one_line(message))
        self.hosts = HostCheck(self.folder, bind_host)
        self.sessions = Sessions(self.folder)
        self.limiter = LoginLimiter()
        self.theme = ThemeFile(self.folder)
        self.prober = media.Prober(
            lambda path: open_inside(path, self.video_folders(False) + self.video_folders(True)))
        self.transcoder = Transcoder(activity, self.log)
        self.viewers = Viewers(activity)
        self.external = ExternalCatalog(self.folder, self.log)
        self.static = {}
        for path in STATIC_FOLDER.iterdir():
            if STATIC_NAME.fullmatch(path.name):
                self.static[path.name] = (STATIC_TYPES[path.suffix], path.read_bytes())

    def stop(self):
        self.transcoder.stop_all()

    def video_folders(self, external):
        """The folders a library (or External) video may be served from."""
        if external:
            root = configured_folder(self.folder)
            return [root] if root else []
        return movie_folders(self.folder)

    def open_video(self, movie, external):
        """The video's file, opened and checked (an OpenedFile); OSError when it is gone or is
        no longer a regular file inside its folder."""
        return open_inside(movie["sourcePath"], self.video_folders(external))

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


class WebRequestHandler(AuthHandlers, PageHandlers, MediaHandlers):
    """Routes each request to the handler method named in ROUTES ("_" + name)."""

    protocol_version = "HTTP/1.1"
    timeout = IDLE_SECONDS
    # Headers and body go out in separate writes; without this the body waits for the client's
    # delayed acknowledgement of the headers (about 40 ms on every page).
    disable_nagle_algorithm = True
    # A request, headers and body, has to arrive within this time of its first byte.
    request_seconds = REQUEST_SECONDS

    def version_string(self):
        return "Ondrel"

    def log_message(self, format, *args):
        # Requests are not logged one by one; sign-ins, transcodes and failures are.
        pass

    def log_error(self, format, *args):
        # Only said of a connection the server drops: a request that did not arrive in time or
        # could not be read.
        self._log_dropped(format % args)

    # -- connection -------------------------------------------------------------------------

    def setup(self):
        super().setup()
        self.reader = RequestReader(self.connection, self.rfile.detach(), self.timeout)
        self.rfile = io.BufferedReader(self.reader)
        self.in_gateway_share = False

    def finish(self):
        try:
            super().finish()
        finally:
            if self.in_gateway_share:
                self.server.limits.leave_gateway()

    def handle(self):
        try:
            super().handle()
        except (ConnectionError, TimeoutError) as error:
            self._log_dropped(error)

    def handle_one_request(self):
        self.reader.between_requests()
        try:
            waiting = self.rfile.peek(1)
        except (ConnectionError, TimeoutError):
            waiting = b""  # a kept-alive connection that stayed idle, or was reset while idle
        if not waiting:
            self.close_connection = True
            return
        self.reader.request_started(self.request_seconds)
        super().handle_one_request()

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
        self.remote_viewer = None
        try:
            self._answer(method)
        except BadRequest as error:
            self._answer_failure(error.status, error.text)
        except (ConnectionError, TimeoutError):
            self.close_connection = True
        except StoreError as error:
            self.app.log(f"web request failed: {error}")
            self._answer_failure(HTTPStatus.SERVICE_UNAVAILABLE, "The server cannot read its files right now.")
        except Exception:
            print(f"error answering {method} {one_line(self.path.split('?')[0])}:", file=sys.stderr, flush=True)
            traceback.print_exc(file=sys.stderr)
            self._answer_failure(HTTPStatus.INTERNAL_SERVER_ERROR, "Something went wrong on the server.")
        finally:
            self._close_if_body_unread()
            if self.remote_viewer is not None:
                self.server.limits.end_remote_request(self.remote_viewer)
            if self.session is not None:
                self.app.viewers.seen(self.session, self.client, self.bytes_out)

    def _answer(self, method):
        self.client = self._client()
        if self.client.remote and not self._admit_remote_request():
            self.close_connection = True
            return self._plain(HTTPStatus.SERVICE_UNAVAILABLE, BUSY_TEXT,
                               headers=[("Retry-After", str(RETRY_AFTER_SECONDS))])
        self._declared_length()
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

    def _admit_remote_request(self):
        """Counts this connection in the gateway's share (from its first request on) and the
        request for its remote viewer; False past either limit (see connection_limits)."""
        limits = self.server.limits
        if not self.in_gateway_share:
            if not limits.join_gateway():
                return False
            self.in_gateway_share = True
        viewer = remote_viewer(self.client.ip)
        if not limits.begin_remote_request(viewer):
            return False
        self.remote_viewer = viewer
        return True

    def _answer_failure(self, status, text):
        """Sends a failure, unless the client is gone already."""
        try:
            self._plain(status, text)
        except (ConnectionError, TimeoutError):
            self.close_connection = True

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
