"""The backend on port 8000 behind the private Caddy on port 8443, as the app runs them, with
remote viewers stood in for by loopback addresses: one address holding hundreds of half-sent
sign-ins through the gateway leaves another remote viewer, a LAN client and the app's health
probe their answers, and the gateway's answers keep browsers to HTTPS."""

import tempfile
import unittest
from pathlib import Path

import backend_testing as bt
import gateway_testing as gt

# TLS connections the one address holds, each with a sign-in whose form never arrives whole.
CROWD = 400
CROWD_ADDRESS, REMOTE_VIEWER, LAN_CLIENT = "127.0.0.2", "127.0.0.3", "127.0.0.4"


def setUpModule():
    bt.isolate_home()


class GatewayCrowdTest(unittest.TestCase):
    def setUp(self):
        caddy = gt.PrivateGateway.find_caddy()
        if caddy is None:
            self.skipTest("caddy is not installed")
        bt.require_free_port("127.0.0.1")
        self.assertFalse(bt.is_listening("127.0.0.1", gt.GATEWAY_PORT), "port 8443 is taken")
        temp = Path(self.enterContext(tempfile.TemporaryDirectory(prefix="ondrel-gateway-")))
        folder = bt.make_backend_folder(temp, gt.loopback_gateway_config())
        self.web = bt.WebServer(folder, scan=False, port=bt.PORT)
        self.addCleanup(self.web.close)
        self.gateway = gt.PrivateGateway(folder, caddy).start()
        self.addCleanup(self.gateway.stop)
        self.gateway.wait_until_serving()

    def test_one_address_holding_sign_ins_leaves_the_others_their_answers(self):
        watch = self.enterContext(bt.HeldRequestsWatch(self.web))
        crowd = gt.HeldSignIns(self.gateway.connect, CROWD_ADDRESS, CROWD)
        self.addCleanup(crowd.close)
        bt.wait_until(lambda: watch.settled(CROWD), "the gateway to pass on every held sign-in")

        status, headers, _ = self.gateway.get(REMOTE_VIEWER, "/login")
        self.assertEqual(status, 200, self.gateway.log())
        self.assertEqual(headers.get_all("Strict-Transport-Security"), ["max-age=7776000"])
        self.assertEqual(self.web.client(source=LAN_CLIENT).get("/login")[0], 200)
        # The app's health probe.
        self.assertEqual(self.web.client().get("/login")[0], 200)


if __name__ == "__main__":
    unittest.main()
