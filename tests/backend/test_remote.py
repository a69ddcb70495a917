"""Remote-access commands: status, configure-duckdns, update-duckdns and write-caddyfile.

Every command runs in a real backend_manager.py child in a temporary Backend folder. The child's
name look-ups never leave the machine: a sitecustomize module on its PYTHONPATH answers the few
test names with loopback addresses and refuses every other name that is not an address.
"""

import http.server
import json
import os
import shutil
import socket
import stat
import subprocess
import tempfile
import textwrap
import threading
import unittest
import urllib.parse
import uuid
from pathlib import Path

import backend_testing as bt

TOKEN = str(uuid.uuid4())
GATEWAY_PORT = 8443

# Names the child can resolve; None makes the look-up hang.
TEST_HOSTS = {"home.duckdns.org": "127.0.0.2", "slow.duckdns.org": None}

NAME_GUARD = textwrap.dedent('''\
    import ipaddress, json, os, socket, threading

    _real_getaddrinfo = socket.getaddrinfo
    _hosts = json.loads(os.environ.get("ONDREL_TEST_HOSTS", "{}"))
    _names_log = os.environ.get("ONDREL_TEST_NAMES_LOG")

    def _is_address(name):
        try:
            ipaddress.ip_address(name)
            return True
        except ValueError:
            return False

    def getaddrinfo(host, port, family=0, type=0, proto=0, flags=0):
        name = host.decode() if isinstance(host, bytes) else host
        if name is None or name == "localhost" or _is_address(name):
            return _real_getaddrinfo(host, port, family, type, proto, flags)
        if _names_log:
            with open(_names_log, "a", encoding="utf-8") as log:
                log.write(name + "\\n")
        if name in _hosts:
            if _hosts[name] is None:
                threading.Event().wait()
            return _real_getaddrinfo(_hosts[name], port, family, type, proto, flags)
        raise socket.gaierror(socket.EAI_NONAME, "Name or service not known")

    socket.getaddrinfo = getaddrinfo
''')

child_environment = None


def setUpModule():
    global child_environment
    home = bt.isolate_home()
    guard = home / "name-guard"
    guard.mkdir()
    (guard / "sitecustomize.py").write_text(NAME_GUARD, encoding="utf-8")
    # The test switches of the run that started these tests are not passed on: each test sets
    # the ones it needs.
    child_environment = {name: value for name, value in os.environ.items()
                         if "proxy" not in name.lower() and not name.startswith("ONDREL_TEST_")}
    child_environment.update(PYTHONPATH=str(guard), ONDREL_TEST_HOSTS=json.dumps(TEST_HOSTS))


def run_command(folder, request, switches=None):
    """Runs one command, with `switches` added to its environment; returns (reply, stdout text,
    stderr text)."""
    result = bt.run_manager(folder, request, env={**child_environment, **(switches or {})})
    stdout = result.stdout.decode("utf-8")
    stderr = result.stderr.decode("utf-8", errors="replace")
    reply = json.loads(stdout)
    if not isinstance(reply, dict) or not isinstance(reply.get("ok"), bool):
        raise AssertionError(f"not a reply object: {stdout!r}, stderr: {stderr}")
    return reply, stdout, stderr


def read_json(path):
    return json.loads(Path(path).read_text(encoding="utf-8"))


def set_config(folder, **changes):
    path = folder / bt.CONFIG_FILE_NAME
    config = read_json(path) if path.exists() else {}
    config.update(changes)
    path.write_text(json.dumps(config), encoding="utf-8")


class BackendFolders(unittest.TestCase):
    """Gives each test fresh Backend folders inside a temporary data folder."""

    def new_folder(self, config=None):
        parent = Path(tempfile.mkdtemp(prefix="ondrel-remote-"))
        self.addCleanup(shutil.rmtree, parent, ignore_errors=True)
        return bt.make_backend_folder(parent, None if config is None else json.dumps(config))

    def configured_folder(self, domain="home.duckdns.org", **config):
        folder = self.new_folder(config)
        reply, _, _ = run_command(folder, {"command": "configure-duckdns", "domain": domain,
                                           "token": TOKEN})
        self.assertIs(reply["ok"], True, reply)
        return folder

    def assertNoToken(self, *texts):
        for text in texts:
            self.assertNotIn(TOKEN, text)

    def names_log(self):
        """A fresh, empty file in which the children note every host name they look up."""
        parent = Path(tempfile.mkdtemp(prefix="ondrel-names-"))
        self.addCleanup(shutil.rmtree, parent, ignore_errors=True)
        path = parent / "names"
        path.touch()
        return path


class ServiceStub(http.server.ThreadingHTTPServer):
    """Loopback stand-in for the DuckDNS update service and a public-address service."""

    ANSWERS = {"/ok": (200, b"OK"), "/ko": (200, b"KO"), "/fail": (500, b"error"),
               "/odd": (200, b"<html>hello</html>"), "/ip": (200, b"203.0.113.7\n"),
               "/ip-garbage": (200, b"<html>your address</html>")}

    def __init__(self):
        super().__init__(("127.0.0.1", 0), ServiceHandler)
        self.requests = []
        threading.Thread(target=self.serve_forever, daemon=True).start()

    def url(self, path):
        return f"http://127.0.0.1:{self.server_address[1]}{path}"

    def stop(self):
        self.shutdown()
        self.server_close()


class ServiceHandler(http.server.BaseHTTPRequestHandler):
    def do_GET(self):
        parts = urllib.parse.urlsplit(self.path)
        self.server.requests.append((parts.path, urllib.parse.parse_qs(parts.query,
                                                                        keep_blank_values=True)))
        status, body = self.server.ANSWERS.get("/" + parts.path.split("/")[1], (404, b""))
        self.send_response(status)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def log_message(self, *args):
        pass


def silent_listener():
    """A loopback port that accepts connections (through the backlog) and never answers."""
    listener = socket.socket()
    listener.bind(("127.0.0.1", 0))
    listener.listen(8)
    return listener


def refusing_port():
    """A loopback port that refuses connections: bound, but not listening."""
    holder = socket.socket()
    holder.bind(("127.0.0.1", 0))
    return holder


class ConfigureDuckDNSTest(BackendFolders):
    APP_CONFIG = {"videoFolders": ["/srv/movies"], "bindAddress": "0.0.0.0",
                  "duckDNSDomain": "old.duckdns.org", "backendOwnSetting": {"kept": [1, 2]}}

    def test_accepted_settings_are_stored_apart(self):
        cases = [
            # domain as sent,             token as sent,       stored domain
            ("home.duckdns.org",          TOKEN,               "home.duckdns.org"),
            ("  Home.DuckDNS.org\n",      TOKEN,               "home.duckdns.org"),
            ("my-home",                   TOKEN,               "my-home.duckdns.org"),
            ("www.home.duckdns.org",      f"  {TOKEN}\t",      "www.home.duckdns.org"),
            ("home.duckdns.org",          TOKEN.upper(),       "home.duckdns.org"),
        ]
        for domain, token, stored in cases:
            with self.subTest(domain=domain, token=token):
                folder = self.new_folder(self.APP_CONFIG)
                reply, stdout, stderr = run_command(
                    folder, {"command": "configure-duckdns", "domain": domain, "token": token})
                self.assertIs(reply["ok"], True, reply)
                self.assertEqual(reply["remoteURL"], f"https://{stored}")
                self.assertIsInstance(reply["message"], str)
                self.assertEqual(read_json(folder / bt.CONFIG_FILE_NAME),
                                 {**self.APP_CONFIG, "duckDNSDomain": stored})
                secrets_file = folder / "fassino-secrets.json"
                self.assertEqual(stat.S_IMODE(secrets_file.stat().st_mode), 0o600)
                self.assertEqual(read_json(secrets_file)["duckDNSToken"], token.strip())
                config_text = (folder / bt.CONFIG_FILE_NAME).read_text(encoding="utf-8")
                self.assertNotIn(token.strip().lower(), (config_text + stdout + stderr).lower())

    def test_refused_settings_change_nothing(self):
        long_label = "a" * 64
        cases = [
            # description,               domain,                          token
            ("empty name",               "",                              TOKEN),
            ("space in the name",        "my home.duckdns.org",           TOKEN),
            ("brace and newline",        "home.duckdns.org {\n}",         TOKEN),
            ("leading dash",             "-home.duckdns.org",             TOKEN),
            ("trailing dash",            "home-.duckdns.org",             TOKEN),
            ("empty label",              "home..duckdns.org",             TOKEN),
            ("label too long",           f"{long_label}.duckdns.org",     TOKEN),
            ("not a letter",             "hôme.duckdns.org",              TOKEN),
            ("another zone",             "home.example.com",              TOKEN),
            ("the zone itself",          "duckdns.org",                   TOKEN),
            ("token typed as the name",  TOKEN,                           TOKEN),
            ("name not text",            ["home.duckdns.org"],            TOKEN),
            ("name missing",             None,                            TOKEN),
            ("empty token",              "home.duckdns.org",              ""),
            ("token of another form",    "home.duckdns.org",              "my-secret-password"),
            ("token not hexadecimal",    "home.duckdns.org",              "g" + TOKEN[1:]),
            ("token too long",           "home.duckdns.org",              TOKEN + "0"),
            ("token without dashes",     "home.duckdns.org",              TOKEN.replace("-", "0")),
            ("token not text",           "home.duckdns.org",              12345),
            ("token missing",            "home.duckdns.org",              None),
        ]
        for description, domain, token in cases:
            with self.subTest(description):
                folder = self.new_folder(self.APP_CONFIG)
                before = (folder / bt.CONFIG_FILE_NAME).read_bytes()
                request = {"command": "configure-duckdns"}
                request.update({key: value for key, value in (("domain", domain), ("token", token))
                                if value is not None})
                reply, stdout, stderr = run_command(folder, request)
                self.assertIs(reply["ok"], False)
                self.assertTrue(reply["error"].strip())
                self.assertNoToken(stdout, stderr)
                self.assertEqual((folder / bt.CONFIG_FILE_NAME).read_bytes(), before)
                self.assertFalse((folder / "fassino-secrets.json").exists())


class UpdateDuckDNSTest(BackendFolders):
    @classmethod
    def setUpClass(cls):
        cls.service = ServiceStub()
        cls.addClassCleanup(cls.service.stop)
        cls.silent = silent_listener()
        cls.addClassCleanup(cls.silent.close)
        cls.refusing = refusing_port()
        cls.addClassCleanup(cls.refusing.close)

    def test_service_answers(self):
        silent_url = f"http://127.0.0.1:{self.silent.getsockname()[1]}/update"
        refusing_url = f"http://127.0.0.1:{self.refusing.getsockname()[1]}/update"
        cases = [
            # stand-in address,                      ok,     words in the text
            (self.service.url("/ok/update"),         True,  "DuckDNS updated"),
            (self.service.url("/ko/update"),         False, "refused"),
            (self.service.url("/fail/update"),       False, "HTTP status 500"),
            (self.service.url("/odd/update"),        False, "unexpected answer"),
            (self.service.url("/ok/update?v=1"),     True,  "DuckDNS updated"),
            (silent_url,                             False, "did not answer within"),
            (refusing_url,                           False, "could not reach"),
        ]
        folder = self.configured_folder("www.home.duckdns.org")
        for url, ok, words in cases:
            with self.subTest(url):
                self.service.requests.clear()
                reply, stdout, stderr = run_command(folder, {"command": "update-duckdns"},
                                                    {"ONDREL_TEST_DUCKDNS_UPDATE_URL": url})
                self.assertIs(reply["ok"], ok, reply)
                self.assertIn(words, reply["message" if ok else "error"])
                self.assertNoToken(stdout, stderr)
                if url.startswith(self.service.url("/")):
                    [(_, query)] = self.service.requests
                    self.assertEqual(query.get("domains"), ["home"])
                    self.assertEqual(query.get("token"), [TOKEN])
                    self.assertEqual(query.get("ip"), [""])

    def test_stand_in_only_on_loopback_over_http(self):
        port = self.service.server_address[1]
        cases = [
            f"https://127.0.0.1:{port}/ok/update",
            f"ftp://127.0.0.1:{port}/ok/update",
            "http://192.0.2.1/ok/update",
            f"http://localhost:{port}/ok/update",
            f"http://[::1]:{port}/ok/update",
            f"http://127.0.0.1@192.0.2.1:{port}/ok/update",
            f"http://127.0.0.1:{port}@192.0.2.1/ok/update",
            f"http://127.0.0.1.example.com:{port}/ok/update",
            f"http://127.1:{port}/ok/update",
            "http://127.0.0.1:99999/ok/update",
            f"http://127.0.0.1:{port}/ok/update#part",
            f"http://127.0.0.1:{port}\\@192.0.2.1/ok/update",
            f" http://127.0.0.1:{port}/ok/update",
            "http://[::1/update",
        ]
        folder = self.configured_folder()
        for url in cases:
            with self.subTest(url):
                self.service.requests.clear()
                names = self.names_log()
                reply, stdout, stderr = run_command(
                    folder, {"command": "update-duckdns"},
                    {"ONDREL_TEST_DUCKDNS_UPDATE_URL": url, "ONDREL_TEST_NAMES_LOG": str(names)})
                self.assertIs(reply["ok"], False, reply)
                self.assertIn("ONDREL_TEST_DUCKDNS_UPDATE_URL", reply["error"])
                self.assertNoToken(stdout, stderr)
                # Refused before anything is sent or looked up.
                self.assertEqual(self.service.requests, [])
                self.assertEqual(names.read_text(encoding="utf-8"), "")

    def test_settings_file_cannot_move_the_update(self):
        """An update address in the settings file, which a restored backup can write, is not
        used: the update goes to DuckDNS's own address, whose name these children cannot look
        up, so nothing leaves the machine."""
        cases = [
            # description,                  environment
            ("no stand-in",                 {}),
            ("empty stand-in",              {"ONDREL_TEST_DUCKDNS_UPDATE_URL": ""}),
        ]
        for description, switches in cases:
            with self.subTest(description):
                folder = self.configured_folder(duckDNSUpdateURL=self.service.url("/ok/collect"))
                self.service.requests.clear()
                names = self.names_log()
                reply, stdout, stderr = run_command(
                    folder, {"command": "update-duckdns"},
                    {**switches, "ONDREL_TEST_NAMES_LOG": str(names)})
                self.assertIs(reply["ok"], False, reply)
                self.assertIn("could not reach the service", reply["error"])
                self.assertNoToken(stdout, stderr)
                self.assertEqual(self.service.requests, [])
                self.assertEqual(names.read_text(encoding="utf-8").split(), ["www.duckdns.org"])

    def test_needs_saved_name_and_token(self):
        only_name = self.new_folder({"duckDNSDomain": "home.duckdns.org"})
        only_token = self.new_folder()
        (only_token / "fassino-secrets.json").write_text(json.dumps({"duckDNSToken": TOKEN}))
        bad_name = self.configured_folder()
        set_config(bad_name, duckDNSDomain="home.example.com")
        cases = [("nothing saved", self.new_folder()),
                 ("only the name", only_name), ("only the token", only_token),
                 ("name of another zone", bad_name)]
        self.service.requests.clear()
        for description, folder in cases:
            with self.subTest(description):
                reply, stdout, stderr = run_command(
                    folder, {"command": "update-duckdns"},
                    {"ONDREL_TEST_DUCKDNS_UPDATE_URL": self.service.url("/ok/update")})
                self.assertIs(reply["ok"], False)
                self.assertIn("DuckDNS name and token", reply["error"])
                self.assertNoToken(stdout, stderr)
        self.assertEqual(self.service.requests, [])


class StatusTest(BackendFolders):
    @classmethod
    def setUpClass(cls):
        cls.service = ServiceStub()
        cls.addClassCleanup(cls.service.stop)

    def status(self, folder, include_public_ip=True):
        reply, _, _ = run_command(folder, {"command": "status", "includePublicIP": include_public_ip})
        self.assertIs(reply["ok"], True, reply)
        return reply

    def test_reply_shape(self):
        folder = self.new_folder()
        reply = self.status(folder)
        self.assertEqual(set(reply), {"ok", "auth", "duckdns", "network", "caddy", "remoteURL"})
        self.assertEqual(reply["auth"], {"adminConfigured": False, "adminUsername": "admin"})
        self.assertEqual(reply["duckdns"],
                         {"configured": False, "domain": "", "resolvedIP": "Not checked"})
        self.assertEqual(set(reply["network"]), {"lanIP", "hostnameLocal", "publicIP", "gateway"})
        for key, value in reply["network"].items():
            with self.subTest(key):
                self.assertIsInstance(value, str)
                self.assertTrue(value)
        self.assertTrue(reply["network"]["hostnameLocal"].endswith(".local")
                        or reply["network"]["hostnameLocal"] == "Not detected")
        self.assertEqual(reply["network"]["publicIP"], "Not detected")
        self.assertEqual(set(reply["caddy"]), {"installed", "running", "path"})
        self.assertEqual(reply["caddy"]["path"], str(folder.parent / "Runtime" / "caddy"))
        self.assertIs(reply["caddy"]["installed"], False)
        self.assertIsInstance(reply["caddy"]["running"], bool)
        self.assertEqual(reply["remoteURL"], "")

    def test_admin_configured_once_a_password_is_set(self):
        folder = self.new_folder()
        password = "a long enough password"
        reply, _, _ = run_command(folder, {"command": "set-admin-password", "password": password,
                                           "confirmPassword": password})
        self.assertIs(reply["ok"], True, reply)
        self.assertEqual(self.status(folder)["auth"],
                         {"adminConfigured": True, "adminUsername": "admin"})

    def test_duckdns_facts(self):
        cases = [
            # stored name,            token,  configured, domain,              resolved IP
            ("home.duckdns.org",      True,   True,       "home.duckdns.org",  "127.0.0.2"),
            ("home.duckdns.org",      False,  False,      "home.duckdns.org",  "127.0.0.2"),
            ("unknown.duckdns.org",   True,   True,       "unknown.duckdns.org", "Not resolved"),
            ("slow.duckdns.org",      True,   True,       "slow.duckdns.org",  "Not resolved"),
            ("",                      True,   False,      "",                  "Not checked"),
            ("home.example.com",      True,   False,      "",                  "Not checked"),
            ("a b {",                 True,   False,      "",                  "Not checked"),
            (42,                      True,   False,      "",                  "Not checked"),
        ]
        for stored, with_token, configured, domain, resolved in cases:
            with self.subTest(stored=stored, token=with_token):
                folder = self.new_folder({"duckDNSDomain": stored})
                if with_token:
                    (folder / "fassino-secrets.json").write_text(json.dumps({"duckDNSToken": TOKEN}))
                reply = self.status(folder, include_public_ip=False)
                self.assertEqual(reply["duckdns"], {"configured": configured, "domain": domain,
                                                    "resolvedIP": resolved})
                self.assertEqual(reply["remoteURL"], f"https://{domain}" if domain else "")

    def test_name_lookup_is_skipped_only_by_the_test_switch(self):
        cases = [
            # switch in the environment, "skipNameLookup" in the settings file, resolved IP
            ("1",                         None,                                  "Not checked"),
            ("1",                         False,                                 "Not checked"),
            (None,                        True,                                  "127.0.0.2"),
            ("",                          True,                                  "127.0.0.2"),
            ("true",                      None,                                  "127.0.0.2"),
            ("0",                         True,                                  "127.0.0.2"),
            (None,                        None,                                  "127.0.0.2"),
        ]
        for switch, setting, resolved in cases:
            with self.subTest(switch=switch, setting=setting):
                config = {"duckDNSDomain": "home.duckdns.org"}
                if setting is not None:
                    config["skipNameLookup"] = setting
                folder = self.new_folder(config)
                (folder / "fassino-secrets.json").write_text(json.dumps({"duckDNSToken": TOKEN}))
                reply, _, _ = run_command(
                    folder, {"command": "status", "includePublicIP": False},
                    {} if switch is None else {"ONDREL_TEST_SKIP_NAME_LOOKUP": switch})
                self.assertIs(reply["ok"], True, reply)
                self.assertEqual(reply["duckdns"], {"configured": True, "domain": "home.duckdns.org",
                                                    "resolvedIP": resolved})

    def test_public_address_only_when_asked_and_configured(self):
        refusing = refusing_port()
        self.addCleanup(refusing.close)
        cases = [
            # lookup address setting,                  includePublicIP, public IP,      asked
            (self.service.url("/ip"),                   True,            "203.0.113.7",  True),
            (self.service.url("/ip"),                   False,           "Not detected", False),
            (self.service.url("/ip"),                   "yes",           "Not detected", False),
            (self.service.url("/ip-garbage"),           True,            "Not detected", True),
            (self.service.url("/fail"),                 True,            "Not detected", True),
            (f"http://127.0.0.1:{refusing.getsockname()[1]}/", True,     "Not detected", False),
            ("http://[::1/",                            True,            "Not detected", False),
            ("",                                        True,            "Not detected", False),
            (None,                                      True,            "Not detected", False),
        ]
        for url, include, public_ip, asked in cases:
            with self.subTest(url=url, include=include):
                folder = self.new_folder({} if url is None else {"publicIPLookupURL": url})
                self.service.requests.clear()
                reply = self.status(folder, include_public_ip=include)
                self.assertEqual(reply["network"]["publicIP"], public_ip)
                self.assertEqual(len(self.service.requests), 1 if asked else 0)

    def test_caddy_installed_means_an_executable_in_the_runtime_folder(self):
        def executable(path):
            path.write_text("#!/bin/sh\nexit 0\n")
            path.chmod(0o755)

        def plain_file(path):
            path.write_text("not a program")
            path.chmod(0o644)

        cases = [("executable", executable, True), ("not executable", plain_file, False),
                 ("a folder", Path.mkdir, False)]
        for description, make, installed in cases:
            with self.subTest(description):
                folder = self.new_folder()
                runtime = folder.parent / "Runtime"
                runtime.mkdir()
                make(runtime / "caddy")
                self.assertIs(self.status(folder)["caddy"]["installed"], installed)

    def test_caddy_running_means_port_8443_answers(self):
        listener = socket.socket()
        try:
            listener.bind(("127.0.0.1", GATEWAY_PORT))
        except OSError:
            listener.close()
            self.skipTest(f"127.0.0.1:{GATEWAY_PORT} is in use")
        self.addCleanup(listener.close)
        folder = self.new_folder()
        self.assertIs(self.status(folder)["caddy"]["running"], False)
        listener.listen(8)
        self.assertIs(self.status(folder)["caddy"]["running"], True)


class CaddyfileTest(BackendFolders):
    def assertGatewayLimitsAndHSTS(self, server, route):
        """A request has to arrive within the backend's own 30 s, idle connections are closed,
        nothing limits how long an answer (a film) takes to send, and every answer carries HSTS
        for this name only."""
        seconds = 1_000_000_000
        self.assertEqual({key: server.get(key) for key in ("read_header_timeout", "read_timeout",
                                                           "idle_timeout", "write_timeout")},
                         {"read_header_timeout": 10 * seconds, "read_timeout": 30 * seconds,
                          "idle_timeout": 60 * seconds, "write_timeout": None})
        self.assertIn({"handler": "headers",
                       "response": {"set": {"Strict-Transport-Security": ["max-age=7776000"]}}},
                      list(handlers(route)))

    def test_needs_a_valid_saved_name(self):
        cases = [("no settings file", None), ("no name", {}), ("empty name", {"duckDNSDomain": ""}),
                 ("name with a site block", {"duckDNSDomain": "home.duckdns.org {\n}\nevil.example"}),
                 ("name not text", {"duckDNSDomain": ["home.duckdns.org"]})]
        for description, config in cases:
            with self.subTest(description):
                folder = self.new_folder(config)
                reply, _, _ = run_command(folder, {"command": "write-caddyfile"})
                self.assertIs(reply["ok"], False)
                self.assertTrue(reply["error"].startswith("Could not prepare the Caddy configuration"))
                self.assertFalse((folder / "Caddyfile").exists())

    def test_caddyfile_serves_the_name_on_8443_only(self):
        folder = self.configured_folder()
        (folder / "Caddyfile").write_text("stale")
        reply, _, _ = run_command(folder, {"command": "write-caddyfile"})
        self.assertIs(reply["ok"], True, reply)
        text = (folder / "Caddyfile").read_text(encoding="utf-8")
        self.assertIn("home.duckdns.org", text)
        self.assertNoToken(text)

        caddy = shutil.which("caddy")
        if caddy is None:
            self.skipTest("caddy is not installed")
        environment = {**child_environment, "XDG_DATA_HOME": str(folder.parent / "CaddyXDGData"),
                       "XDG_CONFIG_HOME": str(folder.parent / "CaddyXDGConfig")}
        adapted = subprocess.run([caddy, "adapt", "--config", "Caddyfile", "--adapter", "caddyfile"],
                                 cwd=folder, capture_output=True, env=environment,
                                 timeout=bt.HANG_GUARD_SECONDS)
        self.assertEqual(adapted.returncode, 0, adapted.stderr.decode(errors="replace"))
        config = json.loads(adapted.stdout)

        self.assertEqual(config["admin"], {"disabled": True})
        http_app = config["apps"]["http"]
        self.assertEqual(http_app["https_port"], GATEWAY_PORT)
        servers = list(http_app["servers"].values())
        self.assertEqual([address for server in servers for address in server["listen"]],
                         [f":{GATEWAY_PORT}"])
        # Without redirects Caddy opens no HTTP listener of its own on port 80.
        self.assertTrue(all(server.get("automatic_https", {}).get("disable_redirects")
                            for server in servers))
        [route] = servers[0]["routes"]
        self.assertEqual(route["match"], [{"host": ["home.duckdns.org"]}])
        self.assertIn({"handler": "reverse_proxy", "upstreams": [{"dial": "127.0.0.1:8000"}]},
                      list(handlers(route)))
        self.assertGatewayLimitsAndHSTS(servers[0], route)
        [policy] = config["apps"]["tls"]["automation"]["policies"]
        self.assertEqual(policy["subjects"], ["home.duckdns.org"])
        [issuer] = policy["issuers"]
        self.assertEqual(issuer["module"], "acme")
        challenges = issuer.get("challenges", {})
        self.assertIs(challenges.get("http", {}).get("disabled"), True)
        self.assertEqual(challenges.get("tls-alpn", {}).get("alternate_port"), GATEWAY_PORT)

        validated = subprocess.run([caddy, "validate", "--config", "Caddyfile", "--adapter",
                                    "caddyfile"], cwd=folder, capture_output=True, env=environment,
                                   timeout=bt.HANG_GUARD_SECONDS)
        self.assertEqual(validated.returncode, 0, validated.stderr.decode(errors="replace"))

    def test_loopback_gateway_only_by_the_test_switch(self):
        cases = [
            # switch,  "gatewayLoopbackTest" in the file, saved name, site served (None: refused)
            ("1",      None,                               False,      "localhost"),
            ("1",      False,                              True,       "localhost"),
            (None,     True,                               False,      None),
            (None,     True,                               True,       "home.duckdns.org"),
            ("",       True,                               True,       "home.duckdns.org"),
            ("true",   None,                               False,      None),
            ("0",      True,                               False,      None),
        ]
        for switch, setting, named, site in cases:
            with self.subTest(switch=switch, setting=setting, named=named):
                config = {} if setting is None else {"gatewayLoopbackTest": setting}
                folder = self.configured_folder(**config) if named else self.new_folder(config)
                reply, _, _ = run_command(
                    folder, {"command": "write-caddyfile"},
                    {} if switch is None else {"ONDREL_TEST_GATEWAY_LOOPBACK": switch})
                self.assertIs(reply["ok"], site is not None, reply)
                if site is None:
                    self.assertFalse((folder / "Caddyfile").exists())
                    continue
                sites = [line for line in (folder / "Caddyfile").read_text().splitlines()
                         if line.endswith(" {") and not line.startswith(("\t", "{"))]
                self.assertEqual(sites, [f"{site} {{"])

    def test_loopback_gateway_serves_localhost_from_the_internal_authority(self):
        caddy = shutil.which("caddy")
        if caddy is None:
            self.skipTest("caddy is not installed")
        folder = self.new_folder()
        reply, _, _ = run_command(folder, {"command": "write-caddyfile"},
                                  {"ONDREL_TEST_GATEWAY_LOOPBACK": "1"})
        self.assertIs(reply["ok"], True, reply)
        environment = {**child_environment, "XDG_DATA_HOME": str(folder.parent / "CaddyXDGData"),
                       "XDG_CONFIG_HOME": str(folder.parent / "CaddyXDGConfig")}
        adapted = subprocess.run([caddy, "adapt", "--config", "Caddyfile", "--adapter", "caddyfile"],
                                 cwd=folder, capture_output=True, env=environment,
                                 timeout=bt.HANG_GUARD_SECONDS)
        self.assertEqual(adapted.returncode, 0, adapted.stderr.decode(errors="replace"))
        config = json.loads(adapted.stdout)
        servers = list(config["apps"]["http"]["servers"].values())
        self.assertEqual([address for server in servers for address in server["listen"]],
                         [f":{GATEWAY_PORT}"])
        [route] = servers[0]["routes"]
        self.assertEqual(route["match"], [{"host": ["localhost"]}])
        self.assertIn({"handler": "reverse_proxy", "upstreams": [{"dial": "127.0.0.1:8000"}]},
                      list(handlers(route)))
        self.assertGatewayLimitsAndHSTS(servers[0], route)
        [policy] = config["apps"]["tls"]["automation"]["policies"]
        self.assertEqual([issuer["module"] for issuer in policy["issuers"]], ["internal"])
        # The authority's root stays inside Caddy's data folder: no system trust store is touched.
        self.assertIs(config["apps"]["pki"]["certificate_authorities"]["local"]["install_trust"],
                      False)


def handlers(value):
    """Every handler object anywhere inside an adapted route."""
    if isinstance(value, dict):
        if "handler" in value:
            yield value
        for item in value.values():
            yield from handlers(item)
    elif isinstance(value, list):
        for item in value:
            yield from handlers(item)


if __name__ == "__main__":
    unittest.main()
