"""The web library over HTTP on loopback: sign-in, sessions, the Host check, the failure limit,
roles, maintenance mode, ranges and bad input. One in-process server per test class, on a free
port, over a real scanned library of tiny clips."""

import json
import re
import shutil
import socket
import tempfile
import unittest
from pathlib import Path
from urllib.parse import quote

import backend_testing as bt

bt.import_backend()
from ondrel_backend import accounts, user_state  # noqa: E402
from ondrel_backend.library import Scanner  # noqa: E402
from ondrel_backend.web import ratelimit  # noqa: E402
from ondrel_backend.web.media_handlers import parse_range  # noqa: E402
from ondrel_backend.web.sessions import Sessions  # noqa: E402

VIEWER_PASSWORD = "viewer password 1"
GUEST_PASSWORD = "guest password 1"


def setUpModule():
    """Clips, and a backend folder with their library scanned and two viewers, which each test
    class copies."""
    bt.isolate_home()
    global CLIPS, TEMPLATE
    temp = tempfile.TemporaryDirectory(prefix="ondrel-web-clips-")
    unittest.addModuleCleanup(temp.cleanup)
    CLIPS = bt.make_web_clips(Path(temp.name) / "movies", seconds=2)
    TEMPLATE = bt.make_backend_folder(temp.name)
    accounts.add_or_update_viewer(TEMPLATE, "bob", VIEWER_PASSWORD)
    accounts.add_or_update_viewer(TEMPLATE, "guest", GUEST_PASSWORD, read_only=True)
    (TEMPLATE / "fassino-config.json").write_text(json.dumps({"videoFolders": [str(CLIPS["direct"].parent)]}))
    Scanner(TEMPLATE, log=lambda _: None).scan_once()


class WebTestCase(unittest.TestCase):
    config = {}

    @classmethod
    def setUpClass(cls):
        temp = Path(cls.enterClassContext(tempfile.TemporaryDirectory(prefix="ondrel-web-")))
        config = {"bindAddress": "127.0.0.1", "videoFolders": [str(CLIPS["direct"].parent)], **cls.config}
        folder = temp / "backend"
        shutil.copytree(TEMPLATE, folder)
        (folder / "fassino-config.json").write_text(json.dumps(config))
        cls.web = bt.WebServer(folder, scan=False)
        cls.addClassCleanup(cls.web.close)
        cls.folder = folder
        cls.ids = cls.web.movie_ids()
        cls.direct_id = cls.ids["Harbour Lights"]

    def admin(self):
        client = self.web.client()
        client.sign_in("admin", self.web.first_run_password())
        return client

    def viewer(self, name="bob", password=VIEWER_PASSWORD):
        client = self.web.client()
        client.sign_in(name, password)
        return client


class SignInTest(WebTestCase):
    def test_every_page_and_stream_needs_a_session(self):
        anonymous = self.web.client()
        cases = [
            # path,                                   status, Location
            ("/",                                      302, "/login"),
            ("/?q=harbour",                            302, "/login?next=/%3Fq%3Dharbour"),
            (f"/movie/{self.direct_id}",               302, f"/login?next=/movie/{self.direct_id}"),
            ("/external",                              302, "/login?next=/external"),
            (f"/poster/{self.direct_id}",              401, None),
            (f"/stream/{self.direct_id}",              401, None),
            (f"/transcode/{self.direct_id}",           401, None),
            ("/login",                                 200, None),
            ("/static/style.css",                      200, None),
            ("/theme.css",                             200, None),
            ("/movies",                                404, None),
        ]
        for path, status, location in cases:
            with self.subTest(path=path):
                got, headers, _ = anonymous.get(path)
                self.assertEqual((got, headers.get("Location")), (status, location))
        self.assertEqual(anonymous.post_json("/api/progress", {"id": self.direct_id, "position": 1})[0], 401)

    def test_sign_in_sets_a_protected_cookie_and_signs_out(self):
        client = self.web.client()
        status, headers, _ = client.post_form("/login", {"username": "Bob", "password": VIEWER_PASSWORD,
                                                         "next": f"/movie/{self.direct_id}"})
        self.assertEqual((status, headers["Location"]), (303, f"/movie/{self.direct_id}"))
        cookie = headers["Set-Cookie"]
        for flag in ("HttpOnly", "SameSite=Strict", "Path=/"):
            self.assertIn(flag, cookie)
        self.assertNotIn("Secure", cookie)  # plain HTTP on the LAN
        status, _, body = client.get("/")
        self.assertEqual(status, 200)
        self.assertIn(b"Harbour Lights", body)

        copy = self.web.client()
        copy.cookie = client.cookie
        status, headers, _ = client.post_form("/logout", {})
        self.assertEqual((status, headers["Location"]), (303, "/login"))
        self.assertIn("Max-Age=0", headers["Set-Cookie"])
        self.assertEqual(copy.get("/")[0], 302, "a copy of a signed-out cookie still works")

    def test_outside_next_addresses_are_not_followed(self):
        for target in ("https://elsewhere.example/", "//elsewhere.example/", "/\\elsewhere", "movie"):
            with self.subTest(target=target):
                status, headers, _ = self.web.client().post_form(
                    "/login", {"username": "admin", "password": self.web.first_run_password(), "next": target})
                self.assertEqual((status, headers["Location"]), (303, "/"))

    def test_forged_expired_and_revoked_cookies_are_refused(self):
        bob = accounts.find_user(self.folder, "bob")
        good = self.viewer().cookie
        body, signature = good.split(".")
        expired, _ = Sessions(self.folder, clock=lambda: 1_000_000.0).issue(bob)
        future, _ = Sessions(self.folder, clock=lambda: 4_000_000_000.0).issue(bob)
        cases = [
            ("valid", good, 200),
            ("other signature", body + "." + signature[::-1], 302),
            ("no signature", body, 302),
            ("changed user", body.replace(body[:6], "eyJ1Ijo"[:6]) + "x." + signature, 302),
            ("issued long ago", expired, 302),
            ("issued in the future", future, 302),
            ("garbage", "%%%.\u00e9", 302),
            ("too long", "a" * 5000 + "." + signature, 302),
        ]
        for name, value, status in cases:
            with self.subTest(name):
                self.assertEqual(self.web.client().get("/", headers={"Cookie": f"ondrel_session={value}"})[0],
                                 status)

    def test_revocation_and_account_removal_end_sessions(self):
        accounts.add_or_update_viewer(self.folder, "carol", "carol password 1")
        carol = self.viewer("carol", "carol password 1")
        self.assertEqual(carol.get("/")[0], 200)
        accounts.revoke_sessions(self.folder, "carol")
        self.assertEqual(carol.get("/")[0], 302)
        self.assertEqual(carol.get(f"/stream/{self.direct_id}")[0], 401)

        carol = self.viewer("carol", "carol password 1")
        self.assertEqual(carol.get("/")[0], 200)
        accounts.remove_viewer(self.folder, "carol")
        self.assertEqual(carol.get("/")[0], 302)
        # The same name given to a new account does not bring the old session back.
        accounts.add_or_update_viewer(self.folder, "carol", "carol password 2")
        self.assertEqual(carol.get("/")[0], 302)

    def test_no_password_or_cookie_reaches_the_log(self):
        client = self.web.client()
        client.post_form("/login", {"username": "bob", "password": "wrong password 12345"})
        client.sign_in("bob", VIEWER_PASSWORD)
        log = "\n".join(self.web.log)
        self.assertIn("failed sign-in as bob from 127.0.0.1", log)
        self.assertIn("bob signed in from 127.0.0.1", log)
        for secret in ("wrong password 12345", VIEWER_PASSWORD, client.cookie, self.web.first_run_password()):
            self.assertNotIn(secret, log)

    def test_the_gateway_marks_remote_viewers_and_secure_cookies(self):
        client = self.web.client()
        headers = client.post_form("/login", {"username": "bob", "password": VIEWER_PASSWORD},
                                   headers={"X-Forwarded-For": "203.0.113.9", "X-Forwarded-Proto": "https"})[1]
        self.assertIn("; Secure", headers["Set-Cookie"])
        client.get("/", headers={"X-Forwarded-For": "203.0.113.9", "X-Forwarded-Proto": "https"})
        self.web.server.activity.write()
        sessions = bt.read_json(self.folder / "activity-status.json")["sessions"]
        remote = [s for s in sessions if s["ip"] == "203.0.113.9"]
        self.assertEqual([(s["username"], s["remote"], s["role"]) for s in remote], [("bob", True, "viewer")])


class HostCheckTest(WebTestCase):
    config = {"duckDNSDomain": "myhome.duckdns.org"}

    def test_only_this_servers_names_are_answered(self):
        from ondrel_backend import network
        local = network.hostname_local()
        cases = [
            # Host header,                     answered?
            (f"127.0.0.1:{self.web.port}",      True),
            ("localhost:8000",                  True),
            ("LOCALHOST",                       True),
            ("[::1]:8000",                      True),
            ("127.0.0.2",                       True),
            ("myhome.duckdns.org",              True),
            ("MyHome.DuckDNS.org.",             True),
            (f"{local}:8000",                   local != network.NOT_DETECTED),
            ("other.duckdns.org",               False),
            ("evil.example:8000",               False),
            ("127.0.0.1.evil.example",          False),
            ("localhost.evil.example",          False),
            ("myhome.duckdns.org:x",            False),
            ("user@127.0.0.1",                  False),
            ("",                                False),
        ]
        client = self.admin()
        for host, answered in cases:
            with self.subTest(host=host):
                status, _, body = client.get("/", headers={"Host": host})
                if answered:
                    self.assertEqual(status, 200)
                else:
                    self.assertEqual(status, 421)
                    self.assertNotIn(b"Harbour", body)

    def test_a_request_without_host_is_refused(self):
        with socket.create_connection(("127.0.0.1", self.web.port), timeout=bt.HANG_GUARD_SECONDS) as raw:
            raw.sendall(b"GET /login HTTP/1.0\r\n\r\n")
            answer = raw.makefile("rb").readline()
        self.assertIn(b" 421 ", answer)


class FailureLimitTest(WebTestCase):
    def setUp(self):
        self.web.app.limiter.delay_steps = (0.0,)
        self.addCleanup(setattr, self.web.app.limiter, "delay_steps", ratelimit.DELAY_STEPS)

    def test_five_failures_lock_that_address_for_that_user(self):
        client = self.web.client()
        statuses = [client.post_form("/login", {"username": "admin", "password": f"wrong {n}"})[0]
                    for n in range(5)]
        self.assertEqual(statuses, [401, 401, 401, 401, 429])
        right = {"username": "admin", "password": self.web.first_run_password()}
        status, headers, _ = client.post_form("/login", right)
        self.assertEqual((status, headers["Retry-After"]), (429, "300"))
        # Another address, and another user from the same address, are not locked out.
        self.assertEqual(self.web.client(source="127.0.0.2").post_form("/login", right)[0], 303)
        self.assertEqual(client.post_form("/login", {"username": "bob", "password": VIEWER_PASSWORD})[0], 303)

    def test_the_limiter_slows_failures_and_forgets_them(self):
        now = [0.0]
        limiter = ratelimit.LoginLimiter(clock=lambda: now[0])
        delays = [limiter.failed("192.0.2.1", "Bob")[0] for _ in range(4)]
        self.assertEqual(delays, sorted(delays))
        self.assertGreater(delays[0], 0)
        self.assertEqual(limiter.failed("192.0.2.1", "bob"), (ratelimit.DELAY_STEPS[-1], True))
        self.assertEqual(limiter.locked_for("192.0.2.1", "BOB"), ratelimit.LOCKOUT_SECONDS)
        self.assertEqual(limiter.locked_for("192.0.2.2", "bob"), 0)
        now[0] += ratelimit.LOCKOUT_SECONDS
        self.assertEqual(limiter.locked_for("192.0.2.1", "bob"), 0)
        # Failures spread wider than the window never add up to a lockout.
        for _ in range(8):
            now[0] += ratelimit.WINDOW_SECONDS / 4
            self.assertFalse(limiter.failed("192.0.2.3", "bob")[1])


class RolesTest(WebTestCase):
    def test_a_read_only_viewer_watches_but_saves_nothing(self):
        guest = self.viewer("guest", GUEST_PASSWORD)
        self.assertEqual(guest.get(f"/movie/{self.direct_id}")[0], 200)
        self.assertEqual(guest.get(f"/stream/{self.direct_id}", headers={"Range": "bytes=0-99"})[0], 206)
        before = bt.read_json(self.folder / "web-user-state.json")
        status, _, body = guest.post_json("/api/progress", {"id": self.direct_id, "position": 1.0, "playing": True})
        self.assertEqual((status, json.loads(body)["saved"]), (200, False))
        self.assertEqual(bt.read_json(self.folder / "web-user-state.json"), before)
        self.assertEqual(user_state.progress_of(self.folder, "guest"), {})

    def test_a_viewer_resumes_where_they_stopped(self):
        bob = self.viewer()
        status, _, body = bob.post_json("/api/progress", {"id": self.direct_id, "position": 61.5,
                                                           "duration": 600, "playing": False})
        self.assertEqual((status, json.loads(body)), (200, {"saved": True}))
        self.assertEqual(user_state.progress_of(self.folder, "BOB")[self.direct_id]["position"], 61.5)
        page = bob.get(f"/movie/{self.direct_id}")[2].decode()
        self.assertIn('data-resume="61.5"', page)
        self.assertIn("Resume from 1:01", page)
        # Watched to the end: the next time starts from the beginning.
        bob.post_json("/api/progress", {"id": self.direct_id, "position": 599, "duration": 600})
        self.assertNotIn(self.direct_id, user_state.progress_of(self.folder, "bob"))

    def test_maintenance_mode_shows_viewers_a_notice(self):
        accounts.set_maintenance(self.folder, True)
        self.addCleanup(accounts.set_maintenance, self.folder, False)
        bob, admin = self.viewer(), self.admin()
        for path in ("/", f"/movie/{self.direct_id}", "/external"):
            with self.subTest(path=path):
                status, _, body = bob.get(path)
                self.assertEqual(status, 503)
                self.assertIn(b"Down for maintenance", body)
                self.assertNotIn(b"Harbour", body)
                status, _, body = admin.get(path)
                self.assertEqual(status, 200)
                self.assertIn(b"Maintenance mode is on", body)
        self.assertEqual(bob.get(f"/stream/{self.direct_id}")[0], 503)
        self.assertEqual(admin.get(f"/stream/{self.direct_id}", headers={"Range": "bytes=0-0"})[0], 206)


class RangeTest(WebTestCase):
    def test_range_answers(self):
        data = CLIPS["direct"].read_bytes()
        size = len(data)
        client = self.admin()
        cases = [
            # Range header,             status, Content-Range,                  body
            (None,                       200,    None,                           data),
            ("bytes=0-99",               206,    f"bytes 0-99/{size}",           data[:100]),
            ("bytes=100-",               206,    f"bytes 100-{size - 1}/{size}", data[100:]),
            ("bytes=-50",                206,    f"bytes {size - 50}-{size - 1}/{size}", data[-50:]),
            (f"bytes=-{size * 2}",       206,    f"bytes 0-{size - 1}/{size}",   data),
            (f"bytes={size - 1}-{size + 500}", 206, f"bytes {size - 1}-{size - 1}/{size}", data[-1:]),
            (f"bytes={size}-",           416,    f"bytes */{size}",              None),
            ("bytes=-0",                 416,    f"bytes */{size}",              None),
            ("bytes=5-2",                200,    None,                           data),
            ("bytes=0-1,5-6",            200,    None,                           data),
            ("items=0-10",               200,    None,                           data),
            ("bytes=x-",                 200,    None,                           data),
        ]
        for header, status, content_range, body in cases:
            with self.subTest(range=header):
                got, headers, got_body = client.get(f"/stream/{self.direct_id}",
                                                    headers={"Range": header} if header else {})
                self.assertEqual(got, status)
                self.assertEqual(headers.get("Content-Range"), content_range)
                self.assertEqual(headers["Accept-Ranges"], "bytes")
                self.assertEqual(int(headers["Content-Length"]), len(got_body))
                if body is not None:
                    self.assertEqual(got_body, body)
                    self.assertEqual(headers["Content-Type"], "video/mp4")

    def test_if_range_with_an_old_etag_sends_the_whole_file(self):
        client = self.admin()
        etag = client.get(f"/stream/{self.direct_id}", headers={"Range": "bytes=0-0"})[1]["ETag"]
        self.assertEqual(client.get(f"/stream/{self.direct_id}",
                                    headers={"Range": "bytes=0-0", "If-Range": etag})[0], 206)
        self.assertEqual(client.get(f"/stream/{self.direct_id}",
                                    headers={"Range": "bytes=0-0", "If-Range": '"old"'})[0], 200)

    def test_head_answers_without_a_body(self):
        status, headers, body = self.admin().request("HEAD", f"/stream/{self.direct_id}")
        self.assertEqual((status, body), (200, b""))
        self.assertEqual(int(headers["Content-Length"]), CLIPS["direct"].stat().st_size)

    def test_parse_range_on_an_empty_file(self):
        self.assertEqual(parse_range("bytes=0-", 0), "unsatisfiable")
        self.assertEqual(parse_range("bytes=-1", 0), "unsatisfiable")
        self.assertIsNone(parse_range(None, 0))


class BadInputTest(WebTestCase):
    def test_unknown_and_path_like_ids(self):
        client = self.admin()
        unknown = "0" * 32
        for prefix in ("/stream/", "/transcode/", "/poster/", "/movie/", "/external/"):
            for item in (unknown, "..%2F..%2Fetc%2Fpasswd", "%2e%2e", "..", self.direct_id.upper(),
                         self.direct_id + "0", quote(str(CLIPS["direct"]), safe="")):
                with self.subTest(path=prefix + item):
                    status, _, body = client.get(prefix + item)
                    self.assertEqual(status, 404)
                    self.assertNotIn(b"ftyp", body)
        for path in ("/stream/../../etc/passwd", "/stream//etc/passwd", "/static/../app.py",
                     "/static/style.css/x", "/static/missing.css"):
            with self.subTest(path=path):
                self.assertEqual(client.get(path)[0], 404)

    def test_an_unread_body_is_never_taken_for_a_request(self):
        hidden = b"GET / HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"
        request = (b"POST /api/progress HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n"
                   b"Content-Length: %d\r\n\r\n%b" % (len(hidden), hidden))
        with socket.create_connection(("127.0.0.1", self.web.port), timeout=bt.HANG_GUARD_SECONDS) as raw:
            raw.sendall(request)
            answer = b""
            while chunk := raw.recv(65536):
                answer += chunk
        self.assertTrue(answer.startswith(b"HTTP/1.1 401 "), answer[:100])
        self.assertEqual(answer.count(b"HTTP/1.1 "), 1)

    def raw_statuses(self, method, path, headers=(), body=b""):
        """The status of every answer the server sends to one request written byte for byte
        (header values in Latin-1, as HTTP has them), read until the server closes."""
        request = f"{method} {path} HTTP/1.1\r\nHost: 127.0.0.1\r\n".encode("latin-1")
        for name, value in headers:
            request += f"{name}: {value}\r\n".encode("latin-1")
        with socket.create_connection(("127.0.0.1", self.web.port), timeout=bt.HANG_GUARD_SECONDS) as raw:
            raw.sendall(request + b"\r\n" + body)
            answer = b""
            while chunk := raw.recv(65536):
                answer += chunk
        return [int(status) for status in re.findall(rb"HTTP/1\.1 (\d{3}) ", answer)]

    def test_a_body_nobody_reads_is_never_taken_for_a_request(self):
        hidden = b"GET /login HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n"
        cookie = ("Cookie", f"ondrel_session={self.admin().cookie}")
        length = ("Content-Length", str(len(hidden)))
        chunked = b"%X\r\n%b\r\n0\r\n\r\n" % (len(hidden), hidden)
        cases = [
            # description,          method, path,                        headers,                                         body,    statuses
            ("GET with a body",     "GET",  "/login",                    [length],                                        hidden,  [200]),
            ("HEAD with a body",    "HEAD", "/login",                    [length],                                        hidden,  [200]),
            ("range with a body",   "GET",  f"/stream/{self.direct_id}", [cookie, ("Range", "bytes=0-0"), length],        hidden,  [206]),
            ("chunked GET",         "GET",  "/login",                    [("Transfer-Encoding", "chunked")],              chunked, [200]),
            ("refused POST",        "POST", "/api/progress",             [length, ("Content-Type", "application/json")],  hidden,  [401]),
        ]
        for description, method, path, headers, body, statuses in cases:
            with self.subTest(description):
                self.assertEqual(self.raw_statuses(method, path, headers, body), statuses)

    def test_hostile_numbers(self):
        cookie = ("Cookie", f"ondrel_session={self.admin().cookie}")
        close = ("Connection", "close")
        json_type = ("Content-Type", "application/json")
        stream = f"/stream/{self.direct_id}"
        report = json.dumps({"id": self.direct_id, "position": 1}).encode()
        nested = b"[" * 2000 + b"]" * 2000
        many = "9" * 5000
        cases = [
            # description,                        method, path,                                      headers,                                               body,   status
            ("Range with a superscript digit",    "GET",  stream,                                    [("Range", "bytes=\u00b2-")],                          b"",    200),
            ("Range ending in a superscript",     "GET",  stream,                                    [("Range", "bytes=0-\u00b9")],                         b"",    200),
            ("Range of thousands of digits",      "GET",  stream,                                    [("Range", f"bytes={many}-")],                         b"",    200),
            ("Range ending in thousands",         "GET",  stream,                                    [("Range", f"bytes=0-{many}")],                        b"",    200),
            ("Range past any file",               "GET",  stream,                                    [("Range", "bytes=" + "9" * 18 + "-")],                b"",    416),
            ("Content-Length of a superscript",   "POST", "/api/progress",                           [json_type, ("Content-Length", "\u00b2")],             b"",    400),
            ("Content-Length of thousands",       "POST", "/api/progress",                           [json_type, ("Content-Length", many)],                 b"",    400),
            ("negative Content-Length",           "POST", "/api/progress",                           [json_type, ("Content-Length", "-1")],                 b"",    400),
            ("Content-Length with a separator",   "POST", "/api/progress",                           [json_type, ("Content-Length", "1_0")],                b"",    400),
            ("two Content-Lengths",               "POST", "/api/progress",                           [json_type, ("Content-Length", str(len(report))),
                                                                                                      ("Content-Length", "1")],                             report, 400),
            ("GET with a superscript length",     "GET",  "/login",                                  [("Content-Length", "\u00b2")],                        b"",    400),
            ("deeply nested report",              "POST", "/api/progress",                           [json_type, ("Content-Length", str(len(nested)))],     nested, 400),
            ("start of thousands of digits",      "GET",  f"/transcode/{self.direct_id}?start={many}", [],                                                   b"",    400),
            ("audio track of thousands of digits", "GET", f"/transcode/{self.direct_id}?audio={many}", [],                                                   b"",    400),
            ("start as a superscript",            "GET",  f"/transcode/{self.direct_id}?start=%C2%B2", [],                                                   b"",    400),
        ]
        for description, method, path, headers, body, status in cases:
            with self.subTest(description):
                self.assertEqual(self.raw_statuses(method, path, [cookie, close, *headers], body), [status])

    def test_bad_transcode_parameters(self):
        client = self.admin()
        for query in ("start=abc", "start=-1", "start=nan", "start=99999", "audio=7", "audio=-1", "audio=x"):
            with self.subTest(query=query):
                self.assertEqual(client.get(f"/transcode/{self.direct_id}?{query}")[0], 400)

    def test_bad_forms_and_reports(self):
        client = self.admin()
        form = {"Content-Type": "application/x-www-form-urlencoded"}
        cases = [
            # description,              path,             body,                        headers,                    status
            ("oversized form",          "/login",         b"username=" + b"a" * 5000, form,                        413),
            ("not UTF-8",               "/login",         b"username=\xff&password=x", form,                        400),
            ("malformed",               "/login",         b"username",                 form,                        400),
            ("field twice",             "/login",         b"username=a&username=b&password=x", form,               400),
            ("not a web form",          "/login",         b'{"username": "admin"}',    {"Content-Type": "application/json"}, 415),
            ("empty fields",            "/login",         b"username=&password=",      form,                        400),
            ("report not JSON",         "/api/progress",  b"position=1",               {},                          400),
            ("report not an object",    "/api/progress",  b"[1]",                      {},                          400),
            ("report without id",       "/api/progress",  b'{"position": 1}',          {},                          400),
            ("negative position",       "/api/progress",  json.dumps({"id": self.direct_id, "position": -1}).encode(), {}, 400),
            ("position as text",        "/api/progress",  json.dumps({"id": self.direct_id, "position": "1"}).encode(), {}, 400),
            ("unknown id",              "/api/progress",  json.dumps({"id": "0" * 32, "position": 1}).encode(), {}, 404),
            ("oversized report",        "/api/progress",  b" " * 5000,                 {},                          413),
            ("another site's form",     "/logout",        b"",                         {"Origin": "http://evil.example"}, 403),
        ]
        for description, path, body, headers, status in cases:
            with self.subTest(description):
                self.assertEqual(client.request("POST", path, body=body, headers=headers)[0], status)
        connection = client.connect()
        try:
            connection.putrequest("POST", "/login")
            connection.endheaders()
            self.assertEqual(connection.getresponse().status, 411)
        finally:
            connection.close()
        self.assertEqual(client.request("PUT", "/login")[0], 501)
        self.assertEqual(client.request("POST", "/")[0], 405)


class PagesTest(WebTestCase):
    def test_library_search_and_overrides(self):
        (self.folder / "metadata-overrides.json").write_text(json.dumps(
            {self.direct_id: {"title": "Harbour <Lights> & Co", "year": "2005", "director": "A. Person"}}))
        client = self.admin()
        page = client.get("/")[2].decode()
        self.assertIn("Harbour &lt;Lights&gt; &amp; Co", page)
        self.assertIn("2005", page)
        self.assertIn(f'src="/poster/{self.direct_id}"', page)
        results = client.get("/?q=person")[2].decode()
        self.assertIn("Harbour", results)
        self.assertNotIn("Night Train", results)
        status, headers, poster = client.get(f"/poster/{self.direct_id}")
        self.assertEqual((status, headers["Content-Type"], poster[:2]), (200, "image/jpeg", b"\xff\xd8"))
        film = client.get(f"/movie/{self.direct_id}")[2].decode()
        self.assertIn(f'data-direct="/stream/{self.direct_id}"', film)
        self.assertIn("A. Person", film)
        mpeg2 = client.get(f"/movie/{self.ids['Night Train']}")[2].decode()
        self.assertIn('data-direct=""', mpeg2)
        self.assertIn(f'data-transcode="/transcode/{self.ids["Night Train"]}"', mpeg2)

    def test_theme_uses_only_valid_colours(self):
        theme = {"mode": "vesk", "activeThemeID": "t", "theme": {
            "id": "t", "name": "T", "base": "#102030",
            "accent": {"light": "#AABBCC", "dark": "#112233"},
            "ink": {"light": "red;} body { background: url(http://x)", "dark": "#12345G"}}}
        (self.folder / "web-theme.json").write_text(json.dumps(theme))
        css = self.web.client().get("/theme.css")[2].decode()
        self.assertIn("--accent: #112233;", css)
        self.assertIn("--accent: #aabbcc;", css)
        self.assertIn("--base: #102030;", css)
        self.assertNotIn("url(", css)
        values = re.findall(r"--[\w-]+:\s*([^;]*);", css)
        self.assertEqual(len(values), 22)
        self.assertTrue(all(re.fullmatch(r"#[0-9a-f]{6}", value) for value in values), values)
        (self.folder / "web-theme.json").write_text(json.dumps({**theme, "mode": "default"}))
        self.assertNotIn("#112233", self.web.client().get("/theme.css")[2].decode())

    def test_html_pages_forbid_inline_scripts(self):
        headers = self.web.client().get("/login")[1]
        self.assertIn("script-src 'self'", headers["Content-Security-Policy"])
        self.assertEqual(headers["X-Frame-Options"], "DENY")


class ExternalTest(WebTestCase):
    @classmethod
    def setUpClass(cls):
        cls.external = Path(tempfile.mkdtemp(prefix="ondrel-external-"))
        cls.addClassCleanup(shutil.rmtree, cls.external, True)
        (cls.external / "Trips").mkdir()
        (cls.external / "Trips" / "Alps (2019).MP4").write_bytes(CLIPS["direct"].read_bytes())
        (cls.external / "notes.txt").write_text("not a video")
        (cls.external / ".hidden.mp4").write_bytes(b"x")
        cls.config = {"externalFolder": str(cls.external)}
        super().setUpClass()

    def test_external_videos_are_listed_and_streamed(self):
        client = self.admin()
        page = client.get("/external")[2].decode()
        self.assertIn("Alps", page)
        self.assertNotIn("notes", page)
        self.assertNotIn(".hidden", page)
        catalog = bt.read_json(self.folder / "external-catalog.json")
        self.assertEqual([item["relativePath"] for item in catalog["items"]], ["Trips/Alps (2019).MP4"])
        item_id = catalog["items"][0]["id"]
        self.assertEqual(client.get(f"/external/{item_id}")[0], 200)
        self.assertEqual(client.get(f"/stream/{item_id}", headers={"Range": "bytes=0-9"})[2],
                         CLIPS["direct"].read_bytes()[:10])
        # An External video is not a library film, and a new video shows after a refresh.
        self.assertEqual(client.get(f"/movie/{item_id}")[0], 404)
        (self.external / "Beach.mov").write_bytes(b"\0" * 16)
        self.web.app.external.clock = lambda: 4_000_000_000.0
        self.assertIn("Beach", client.get("/external")[2].decode())


if __name__ == "__main__":
    unittest.main()
