"""server.py as the app runs it, on port 8000, with few file descriptors: one address that holds
more half-sent requests than the server has descriptors must not shut another address out."""

import contextlib
import json
import resource
import socket
import subprocess
import tempfile
import threading
import time
import unittest
from pathlib import Path

import backend_testing as bt

# Below what one address could take without a limit, above what the server needs for itself and
# for one address's share.
SERVER_DESCRIPTORS = 128
HELD_CONNECTIONS = 160
HALF_REQUEST = b"GET /login HTTP/1.1\r\nHost: 127.0.0.1\r\n"


def setUpModule():
    bt.isolate_home()


class ServerWithFewDescriptors(bt.ServerProcess):
    def start(self):
        def limit():
            hard = resource.getrlimit(resource.RLIMIT_NOFILE)[1]
            resource.setrlimit(resource.RLIMIT_NOFILE, (SERVER_DESCRIPTORS, hard))

        with open(self.log_path, "ab") as log:
            self.process = subprocess.Popen([bt.PYTHON, "-u", "server.py"], cwd=self.folder,
                                            stdin=subprocess.DEVNULL, stdout=log,
                                            stderr=subprocess.STDOUT, preexec_fn=limit)
        return self


class DescriptorShareTest(unittest.TestCase):
    def test_half_sent_requests_from_one_address_leave_room_for_others(self):
        bt.require_free_port("127.0.0.1")
        temp = Path(self.enterContext(tempfile.TemporaryDirectory(prefix="ondrel-server-conn-")))
        folder = bt.make_backend_folder(temp, json.dumps({"bindAddress": "127.0.0.1"}))
        server = ServerWithFewDescriptors(folder).start()
        self.addCleanup(server.kill)
        server.wait_until_listening("127.0.0.1")

        held = []
        self.addCleanup(lambda: [sock.close() for sock in held])
        for _ in range(HELD_CONNECTIONS):
            sock = socket.socket()
            sock.settimeout(5)  # once the server takes no more, its queue fills and connects wait
            sock.bind(("127.0.0.2", 0))
            try:
                sock.connect(("127.0.0.1", bt.PORT))
                sock.sendall(HALF_REQUEST)
            except OSError:
                sock.close()
                break
            held.append(sock)

        answer = {}

        def visit():
            try:
                answer["status"] = bt.http_get("127.0.0.1", "/login")[0]
            except OSError as error:
                answer["status"] = repr(error)

        visitor = threading.Thread(target=visit)
        visitor.start()
        # The holder keeps its requests alive, a header line now and then, while the other
        # address waits for its answer.
        while visitor.is_alive():
            for sock in held:
                with contextlib.suppress(OSError):
                    sock.send(b"X: 1\r\n")
            time.sleep(0.5)
        visitor.join()
        self.assertEqual(answer["status"], 200, server.log())
        self.assertEqual(server.stop(), 0, server.log())


if __name__ == "__main__":
    unittest.main()
