"""backend_manager.py: one JSON request on stdin, exactly one JSON reply object on stdout."""

import json
import tempfile
import unittest

import backend_testing as bt


def setUpModule():
    bt.isolate_home()


class ReplyTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        temp = cls.enterClassContext(tempfile.TemporaryDirectory(prefix="ondrel-manager-"))
        cls.folder = bt.make_backend_folder(temp)

    def run_manager(self, request):
        return bt.run_manager(self.folder, request)

    def test_every_input_gets_one_reply_object(self):
        any_error = None  # the wording of parse errors is free, as long as there is one
        cases = [
            # description,             standard input,                            error
            ("unknown command",        b'{"command": "no-such-command"}',       "Unknown command: no-such-command"),
            ("command with arguments", b'{"command": "rescan", "folder": "/m"}\n', "Unknown command: rescan"),
            ("non-ASCII command",      '{"command": "pel\u00edcula"}'.encode(),    "Unknown command: pel\u00edcula"),
            ("no command",             b'{"folder": "/m"}',                       any_error),
            ("command not a string",   b'{"command": ["status"]}',                any_error),
            ("broken JSON",            b'{"command": "status"',                   any_error),
            ("JSON array",             b'[{"command": "no-such-command"}]',                any_error),
            ("JSON string",            b'"status"',                               any_error),
            ("JSON null",              b'null',                                   any_error),
            ("two objects",            b'{"command": "a"} {"command": "b"}',      any_error),
            ("empty input",            b'',                                       any_error),
            ("only whitespace",        b' \n\t',                                  any_error),
            ("not UTF-8",              b'{"command": "\xff"}',                    any_error),
        ]
        for description, request, error in cases:
            with self.subTest(description):
                result = self.run_manager(request)
                self.assertEqual(result.returncode, 0, result.stderr)
                reply = json.loads(result.stdout)  # rejects anything beside the one value
                self.assertIsInstance(reply, dict)
                self.assertIsInstance(reply.get("ok"), bool)
                self.assertIs(reply["ok"], False)
                self.assertIsInstance(reply.get("error"), str)
                self.assertTrue(reply["error"].strip())
                if error is not None:
                    self.assertEqual(reply["error"], error)


if __name__ == "__main__":
    unittest.main()
