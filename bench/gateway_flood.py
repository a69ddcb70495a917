#!/usr/bin/env python3
"""How long others wait while one remote address holds many sign-ins through the gateway.

Starts the backend (server.py on 127.0.0.1:8000, as the app runs it) and the private Caddy on
port 8443 with the Caddyfile the backend writes for the loopback test, both in a temporary folder.
Then 127.0.0.2 opens --connections TLS connections to the gateway, each sending `POST /login`
with Content-Length 4000 and only part of the form, and keeps them open. Once no more of them
are answered for a second, three clients ask for the sign-in page at the same time, each again
every 0.1 s until it gets 200 (at most --patience seconds):

  remote viewer  127.0.0.3 through the gateway
  LAN client     127.0.0.4 straight to port 8000
  app's probe    127.0.0.1 straight to port 8000, the app's health check (GET /login)

and prints, for each, the first answer and how long it waited for a 200.

    python3 bench/gateway_flood.py [--connections 400] [--patience 45] [--backend backend/]

Needs Caddy on PATH and ports 8000 and 8443 free; sends nothing outside 127.0.0.0/8.
"""

import argparse
import collections
import os
import shutil
import sys
import tempfile
import threading
import time
from pathlib import Path

HERE = Path(__file__).resolve().parent
sys.path.insert(0, str(HERE.parent / "tests" / "backend"))

import backend_testing as bt  # noqa: E402
import gateway_testing as gt  # noqa: E402

FLOODER, REMOTE_VIEWER, LAN_CLIENT = "127.0.0.2", "127.0.0.3", "127.0.0.4"


def isolated_environment(home):
    environment = {name: value for name, value in os.environ.items() if "proxy" not in name.lower()}
    environment["HOME"] = str(home)
    for name, sub in [("XDG_CONFIG_HOME", ".config"), ("XDG_DATA_HOME", ".local/share"),
                      ("XDG_STATE_HOME", ".local/state"), ("XDG_CACHE_HOME", ".cache")]:
        (home / sub).mkdir(parents=True, exist_ok=True)
        environment[name] = str(home / sub)
    return environment


def backend_connections():
    """Connections established to port 8000, counted on the backend's side."""
    with open("/proc/net/tcp", encoding="ascii") as table:
        rows = [line.split() for line in table.readlines()[1:]]
    return sum(1 for row in rows if row[1].endswith(f":{bt.PORT:04X}") and row[3] == "01")


def wait_for_sign_in_page(ask, patience):
    """(first answer, seconds until a 200 or None) asking every 0.1 s."""
    start = time.monotonic()
    first = None
    while True:
        try:
            answer = ask()
        except OSError as error:
            answer = type(error).__name__
        if first is None:
            first = (answer, time.monotonic() - start)
        if answer == 200:
            return first, time.monotonic() - start
        if time.monotonic() - start > patience:
            return first, None
        time.sleep(0.1)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--connections", type=int, default=400)
    parser.add_argument("--patience", type=float, default=45.0)
    parser.add_argument("--backend", type=Path, default=HERE.parent / "backend")
    arguments = parser.parse_args()

    caddy = gt.PrivateGateway.find_caddy()
    if caddy is None:
        sys.exit("caddy is not installed")
    bt.BACKEND_SOURCE_DIR = arguments.backend.resolve()
    for host, port in (("127.0.0.1", bt.PORT), ("127.0.0.1", gt.GATEWAY_PORT)):
        if bt.is_listening(host, port):
            sys.exit(f"something already listens on {host}:{port}")

    temp = Path(tempfile.mkdtemp(prefix="ondrel-gateway-flood-"))
    environment = isolated_environment(temp / "home")
    os.environ.update(environment)
    folder = bt.make_backend_folder(temp, gt.loopback_gateway_config())
    server = gateway = flood = None
    try:
        server = bt.ServerProcess(folder).start()
        server.wait_until_listening("127.0.0.1")
        gateway = gt.PrivateGateway(folder, caddy).start(env=environment)
        gateway.wait_until_serving()
        print(f"gateway ready; {FLOODER} opens {arguments.connections} half-sent sign-ins")

        started = time.monotonic()
        flood = gt.HeldSignIns(gateway.connect, FLOODER, arguments.connections)
        answered, last_change = 0, time.monotonic()
        while time.monotonic() - last_change < 1.0:
            now_answered = flood.collect_answers()
            if now_answered != answered:
                answered, last_change = now_answered, time.monotonic()
            time.sleep(0.02)
        statuses = collections.Counter(flood.answers.values())
        print(f"after {time.monotonic() - started:.1f} s: {arguments.connections - answered} "
              f"unanswered, answered: {dict(statuses) or 'none'}; the backend holds "
              f"{backend_connections()} connections")

        clients = {
            "remote viewer": lambda: gateway.get(REMOTE_VIEWER, "/login")[0],
            "LAN client": lambda: bt.WebClient(bt.PORT, source=LAN_CLIENT).get("/login")[0],
            "app's probe": lambda: bt.WebClient(bt.PORT, source="127.0.0.1").get("/login")[0],
        }
        results = {}
        threads = [threading.Thread(target=lambda name=name, ask=ask: results.__setitem__(
            name, wait_for_sign_in_page(ask, arguments.patience))) for name, ask in clients.items()]
        for thread in threads:
            thread.start()
        for thread in threads:
            thread.join()
        print(f"{'client':<15}{'first answer':<16}{'after':>10}{'waited for 200':>18}")
        for name in clients:
            (first, first_seconds), waited = results[name]
            shown = f"{waited * 1000:.0f} ms" if waited is not None else f"> {arguments.patience:.0f} s"
            print(f"{name:<15}{first!s:<16}{first_seconds * 1000:>7.0f} ms{shown:>18}")
    finally:
        if flood is not None:
            flood.close()
        if gateway is not None:
            gateway.stop()
        if server is not None:
            server.stop()
        shutil.rmtree(temp, ignore_errors=True)


if __name__ == "__main__":
    main()
