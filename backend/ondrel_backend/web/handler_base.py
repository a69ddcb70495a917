"""What every request handler of the web library shares: the answer helpers, reading a form or
a query, and the viewer's playback quality.

The dispatcher in app.py sets the per-request state these helpers use: `app`, `head`, `client`,
`session`, `query`, `sent_headers`, `bytes_out` and `body_read`.
"""

import json
import re
from http import HTTPStatus
from http.server import BaseHTTPRequestHandler
from urllib.parse import parse_qs

from ..config import read_config
from . import media

MAX_FORM_BYTES = 4096
CONTENT_LENGTH = re.compile(r"[0-9]{1,18}")

CONTENT_SECURITY_POLICY = ("default-src 'self'; img-src 'self'; media-src 'self'; style-src 'self'; "
                           "script-src 'self'; object-src 'none'; base-uri 'none'; "
                           "form-action 'self'; frame-ancestors 'none'")


class BadRequest(Exception):
    """Ends a request with a plain-text answer; the dispatcher sends it."""

    def __init__(self, status, text):
        super().__init__(text)
        self.status = status
        self.text = text


class HandlerBase(BaseHTTPRequestHandler):
    """The helpers the sign-in, page and media handlers are written with."""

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

    # -- reading the request ----------------------------------------------------------------

    def _declared_length(self):
        """The request's Content-Length, or None without one; a malformed or repeated one ends
        the request with 400, since the body's end is then unknown."""
        values = {value.strip() for value in self.headers.get_all("Content-Length") or []}
        if not values:
            return None
        value = values.pop()
        if values or not CONTENT_LENGTH.fullmatch(value):
            self.close_connection = True
            raise BadRequest(HTTPStatus.BAD_REQUEST, "The Content-Length is not a number.")
        return int(value)

    def _read_body(self, limit):
        if self.headers.get("Transfer-Encoding"):
            self.close_connection = True
            raise BadRequest(HTTPStatus.LENGTH_REQUIRED, "Send the form with a Content-Length.")
        length = self._declared_length()
        if length is None:
            raise BadRequest(HTTPStatus.LENGTH_REQUIRED, "Send the form with a Content-Length.")
        if length > limit:
            self.close_connection = True  # the rest of the body is never read
            raise BadRequest(HTTPStatus.REQUEST_ENTITY_TOO_LARGE, "The form is too large.")
        body = self._receive(length)
        self.body_read = True
        if len(body) != length:
            self.close_connection = True
            self._log_dropped("it hung up in the middle of the request")
            raise BadRequest(HTTPStatus.BAD_REQUEST, "The form arrived incomplete.")
        return body

    def _receive(self, length):
        try:
            return self.rfile.read(length)
        except (ConnectionError, TimeoutError) as error:
            self.close_connection = True
            self._log_dropped(error)
            raise

    def _close_if_body_unread(self):
        """A declared body the handler did not read would be taken for the next request on the
        connection: the connection ends with this answer instead."""
        if not self.body_read and (self.headers.get("Transfer-Encoding")
                                   or (self.headers.get("Content-Length") or "0").strip() != "0"):
            self.close_connection = True

    def _log_dropped(self, reason):
        """One line for a connection that ended before its request was complete."""
        if getattr(self, "dropped", False):
            return
        self.dropped = True
        if isinstance(reason, OSError):
            reason = reason.strerror or str(reason) or type(reason).__name__
        self.server.app.log(f"dropped a connection from {self.client_address[0]}: {reason}")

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

    def _quality(self):
        """(the owner's setting, the quality it means) for this viewer."""
        requested = media.requested_quality(read_config(self.app.folder), self.client.remote)
        return requested, media.resolved_quality(requested, self.client.remote)
