"""Signing in and out: the /login form and its answer, /logout, and where to go afterwards.

Repeated failed sign-ins from one address for one name are slowed down, then refused for a
while. Sign-ins and refusals are logged; passwords never are, nor a typed user name that is no
account's (it may well be a password typed into the wrong field).
"""

import time
from http import HTTPStatus

from .. import accounts
from . import pages
from .handler_base import MAX_FORM_BYTES, HandlerBase
from .sessions import clearing_cookie_header, cookie_from, cookie_header


def safe_next(value):
    """A local path to return to after signing in; "/" for anything else."""
    if (isinstance(value, str) and value.startswith("/") and not value.startswith("//")
            and "\\" not in value and len(value) <= 512 and value.isprintable()
            and not value.startswith(("/login", "/logout"))):
        return value
    return "/"


class AuthHandlers(HandlerBase):
    """GET and POST /login, POST /logout."""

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
        if not limiter.try_attempt(address, username):
            return self._locked_out(next_path, shown)
        account = accounts.verify_password(self.app.folder, username, password)
        if account is None:
            delay, locked = limiter.failed(address, username, counted=True)
            who = self._named_user(username)
            self.app.log(f"failed sign-in {who} from {address}")
            time.sleep(delay)
            if locked:
                self.app.log(f"sign-in {who} from {address} refused for 5 minutes after repeated failures")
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

    def _named_user(self, username):
        """How a log line names the user a sign-in was for."""
        user = accounts.find_user(self.app.folder, username)
        return f"as {user.username}" if user is not None else "with an unknown user name"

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
