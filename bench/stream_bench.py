#!/usr/bin/env python3
"""How fast GET /stream sends a movie, side by side with reading the same file from the page cache.

Makes a movie file of --size MiB in a temporary folder, indexes it, serves it with the backend's
server on a free loopback port, and then, --rounds times each, reads the file through Python
(the page-cache figure) and downloads it whole from /stream (a plain socket reading into one
buffer, as the gateway would). For scale it also sends the file over a bare loopback socket with
sendfile and no HTTP at all: what the transport itself carries on this computer. Prints the best
figure of each in GB/s and the ratios.

    python3 bench/stream_bench.py [--size 1024] [--rounds 5] [--backend backend/]
"""

import argparse
import http.client
import json
import os
import re
import socket
import sys
import tempfile
import threading
import time
from pathlib import Path
from urllib.parse import urlencode

BLOCK = 1 << 20


def make_movie(path, size):
    pattern = os.urandom(16 * BLOCK)
    with open(path, "wb") as out:
        written = 0
        while written < size:
            chunk = pattern[:size - written]
            out.write(chunk)
            written += len(chunk)


def read_file(path, buffer):
    total = 0
    with open(path, "rb", buffering=0) as source:
        while count := source.readinto(buffer):
            total += count
    return total


def download(port, movie_id, cookie, buffer):
    with socket.create_connection(("127.0.0.1", port)) as connection:
        connection.sendall(f"GET /stream/{movie_id} HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                           f"Cookie: ondrel_session={cookie}\r\nConnection: close\r\n\r\n".encode())
        head = b""
        while b"\r\n\r\n" not in head:
            head += connection.recv(4096)
        head, _, body = head.partition(b"\r\n\r\n")
        length = int(re.search(rb"Content-Length: (\d+)", head).group(1))
        received = len(body)
        view = memoryview(buffer)
        while received < length:
            count = connection.recv_into(view)
            if not count:
                break
            received += count
    return received


def bare_socket(path, buffer):
    """The file sent with sendfile over a fresh loopback connection, read like download()."""
    listener = socket.create_server(("127.0.0.1", 0))

    def send():
        connection, _ = listener.accept()
        with connection, open(path, "rb") as source:
            connection.sendfile(source)

    sender = threading.Thread(target=send)
    sender.start()
    received = 0
    with socket.create_connection(listener.getsockname()) as connection:
        view = memoryview(buffer)
        while count := connection.recv_into(view):
            received += count
    sender.join()
    listener.close()
    return received


def sign_in(port, password):
    connection = http.client.HTTPConnection("127.0.0.1", port)
    connection.request("POST", "/login", body=urlencode({"username": "admin", "password": password}),
                       headers={"Content-Type": "application/x-www-form-urlencoded"})
    response = connection.getresponse()
    response.read()
    cookie = re.search(r"ondrel_session=([^;]+)", response.headers["Set-Cookie"]).group(1)
    connection.close()
    return cookie


def best_rate(measure, size, rounds):
    rates = []
    for _ in range(rounds):
        started = time.perf_counter()
        count = measure()
        elapsed = time.perf_counter() - started
        if count != size:
            raise SystemExit(f"read {count} bytes of {size}")
        rates.append(size / elapsed / 1e9)
    return max(rates)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--size", type=int, default=1024, help="movie size in MiB")
    parser.add_argument("--rounds", type=int, default=5)
    parser.add_argument("--backend", default=str(Path(__file__).resolve().parents[1] / "backend"))
    options = parser.parse_args()
    sys.path.insert(0, options.backend)
    import server as server_module
    from ondrel_backend import accounts
    from ondrel_backend.library import Scanner

    with tempfile.TemporaryDirectory(prefix="ondrel-stream-bench-") as temp:
        temp = Path(temp)
        movies, folder = temp / "movies", temp / "backend"
        movies.mkdir()
        folder.mkdir()
        movie = movies / "Big Film (2020).mp4"
        size = options.size * BLOCK
        make_movie(movie, size)
        (folder / "fassino-config.json").write_text(json.dumps({"videoFolders": [str(movies)]}))
        Scanner(folder, log=lambda _: None).scan_once()
        index = json.loads((folder / "cache" / "library.json").read_text())
        movie_id = next(iter(index["items"]))
        accounts.ensure_first_run_password(folder)
        password = (folder / "FIRST-RUN-PASSWORD.txt").read_text().splitlines()[0]

        server = server_module.Server("127.0.0.1", 0, folder, log=lambda _: None)
        serving = threading.Thread(target=server.serve_forever, kwargs={"poll_interval": 0.1}, daemon=True)
        serving.start()
        port = server.server_address[1]
        try:
            cookie = sign_in(port, password)
            buffer = bytearray(BLOCK)
            read_file(movie, buffer)  # into the page cache
            file_rate = best_rate(lambda: read_file(movie, buffer), size, options.rounds)
            stream_rate = best_rate(lambda: download(port, movie_id, cookie, buffer), size, options.rounds)
            socket_rate = best_rate(lambda: bare_socket(movie, buffer), size, options.rounds)
        finally:
            server.shutdown()
            server.app.stop()
            server.server_close()

    print(f"movie: {options.size} MiB, best of {options.rounds} rounds")
    print(f"page-cache read:           {file_rate:6.2f} GB/s")
    print(f"GET /stream:               {stream_rate:6.2f} GB/s")
    print(f"bare loopback sendfile:    {socket_rate:6.2f} GB/s")
    print(f"/stream / page-cache read: {stream_rate / file_rate:6.2f}")
    print(f"/stream / bare loopback:   {stream_rate / socket_rate:6.2f}")


if __name__ == "__main__":
    main()
