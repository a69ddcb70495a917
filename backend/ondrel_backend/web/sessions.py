"""Signed session cookies.

A cookie holds the user name, the time the session was issued and a random session id, signed
with HMAC-SHA256 under the session key of fassino-secrets.json. Nothing is stored per session:
a session is valid while its signature checks, it is younger than SESSION_LIFETIME_SECONDS, the
account still exists, and it was issued no earlier than the user's entry in
session-revocations.json. The account's role is read at every request, so a change of the
read-only flag applies at once. A session signed out in its browser is kept with the
revocations until it would have expired anyway, so a restart of the server does not revive it.
"""

import base64
import binascii
import collections
import hashlib
import hmac
import json
import math
import secrets as random_source
import time

from .. import accounts, secrets
from ..store import StoreError

COOKIE_NAME = "ondrel_session"
SESSION_LIFETIME_SECONDS = 30 * 24 * 3600
MAX_COOKIE_LENGTH = 1024
# A cookie issued by a clock slightly ahead is still accepted.
CLOCK_SLACK_SECONDS = 60

Session = collections.namedtuple("Session", "id username is_admin read_only issued")
Session.__doc__ = "A valid session: its id (not secret), the account's stored name and role."


def _b64(data):
    return base64.urlsafe_b64encode(data).rstrip(b"=").decode("ascii")


def _unb64(text):
    return base64.urlsafe_b64decode(text + "=" * (-len(text) % 4))


class Sessions:
    def __init__(self, folder, clock=time.time):
        self.folder = folder
        self.clock = clock

    def _key(self):
        return secrets.session_key(self.folder).encode("utf-8")

    def issue(self, account):
        """(cookie value, Session) for a fresh session of `account`."""
        payload = {"u": account.username, "t": self.clock(), "s": random_source.token_urlsafe(12)}
        body = _b64(json.dumps(payload, separators=(",", ":")).encode("utf-8"))
        signature = _b64(hmac.new(self._key(), body.encode("ascii"), hashlib.sha256).digest())
        session = Session(payload["s"], account.username, account.is_admin, account.read_only, payload["t"])
        return f"{body}.{signature}", session

    def verify(self, value):
        """The Session of a cookie value, or None when it is forged, expired, revoked, signed
        out, or its account is gone."""
        if not isinstance(value, str) or not value or len(value) > MAX_COOKIE_LENGTH:
            return None
        body, dot, signature = value.partition(".")
        if not dot:
            return None
        try:
            expected = hmac.new(self._key(), body.encode("ascii"), hashlib.sha256).digest()
            if not hmac.compare_digest(expected, _unb64(signature)):
                return None
            payload = json.loads(_unb64(body).decode("utf-8"))
        except (UnicodeError, ValueError, binascii.Error, StoreError):
            return None
        if not isinstance(payload, dict):
            return None
        username, issued, session_id = payload.get("u"), payload.get("t"), payload.get("s")
        if (not isinstance(username, str) or not isinstance(session_id, str)
                or type(issued) not in (int, float) or not math.isfinite(issued)):
            return None
        now = self.clock()
        if issued > now + CLOCK_SLACK_SECONDS or now - issued > SESSION_LIFETIME_SECONDS:
            return None
        try:
            account = accounts.find_user(self.folder, username)
            if account is None or accounts.session_ended(self.folder, account.username, session_id, issued):
                return None
        except StoreError:
            return None
        return Session(session_id, account.username, account.is_admin, account.read_only, issued)

    def end(self, session):
        """Signs this one session out (the cookie is cleared too, but a copy must not work)."""
        accounts.end_session(self.folder, session.username, session.id, session.issued,
                             session.issued + SESSION_LIFETIME_SECONDS)


def cookie_header(value, secure, max_age=SESSION_LIFETIME_SECONDS):
    """The Set-Cookie value: HttpOnly and SameSite=Strict always, Secure behind HTTPS."""
    parts = [f"{COOKIE_NAME}={value}", "Path=/", f"Max-Age={int(max_age)}", "HttpOnly", "SameSite=Strict"]
    if secure:
        parts.append("Secure")
    return "; ".join(parts)


def clearing_cookie_header(secure):
    return cookie_header("", secure, max_age=0)


def cookie_from(header):
    """Our cookie's value from a Cookie request header, or None."""
    if not header:
        return None
    for part in header.split(";"):
        name, equals, value = part.strip().partition("=")
        if equals and name == COOKIE_NAME:
            return value.strip()
    return None
