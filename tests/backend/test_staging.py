"""cmake/StageBackend.cmake run with `cmake -P` on small backend trees in temp dirs."""

import os
import re
import shutil
import subprocess
import tempfile
import unittest
from pathlib import Path

import backend_testing as bt

FIXTURE = {
    "server.py": "print('serve')\n",
    "backend_manager.py": "print('manage')\n",
    "ondrel_backend/__init__.py": "",
    "ondrel_backend/config.py": "CONFIG = 1\n",
    "static/css/my style.css": "body { margin: 0 }\n",
    "templates/VERSION.txt": "not the generated one\n",
}
VERSION_RE = re.compile(r"1\.2\.3\+[0-9a-f]{12}\n")
OLD_TIME_NS = 946_684_800 * 10**9  # 2000-01-01


def setUpModule():
    bt.isolate_home()


def write_tree(root, files):
    for rel, content in files.items():
        path = Path(root) / rel
        path.parent.mkdir(parents=True, exist_ok=True)
        path.write_text(content, encoding="utf-8")


def read_tree(root):
    """{relative path: bytes} of every file under root."""
    root = Path(root)
    return {p.relative_to(root).as_posix(): p.read_bytes()
            for p in root.rglob("*") if p.is_file()}


def stage(source, dest, version="1.2.3"):
    return subprocess.run([bt.CMAKE, f"-DSOURCE_DIR={source}", f"-DDEST_DIR={dest}",
                           f"-DPROJECT_VERSION={version}", "-P", str(bt.STAGE_SCRIPT)],
                          capture_output=True, text=True, timeout=bt.HANG_GUARD_SECONDS)


class StagingTest(unittest.TestCase):
    def setUp(self):
        temp = tempfile.TemporaryDirectory(prefix="ondrel-stage-")
        self.addCleanup(temp.cleanup)
        self.source = Path(temp.name) / "backend"
        self.dest = Path(temp.name) / "resources" / "BackendResources"
        write_tree(self.source, FIXTURE)

    def stage_ok(self, source=None, dest=None):
        result = stage(source or self.source, dest or self.dest)
        self.assertEqual(result.returncode, 0, result.stderr)
        return (Path(dest or self.dest) / "VERSION.txt").read_text(encoding="utf-8")

    def assertMirrorsSource(self):
        staged = read_tree(self.dest)
        self.assertRegex(staged.pop("VERSION.txt").decode(), VERSION_RE)
        self.assertEqual(staged, read_tree(self.source))

    def test_stages_a_mirror_with_a_version(self):
        version = self.stage_ok()
        self.assertRegex(version, VERSION_RE)
        self.assertMirrorsSource()

    def test_version_follows_the_files(self):
        def edit(rel, text):
            return lambda src: (src / rel).write_text(text, encoding="utf-8")

        cases = [
            ("content edited",    edit("ondrel_backend/config.py", "CONFIG = 2\n")),
            ("file added",        edit("static/app.js", "")),
            ("file removed",      lambda src: (src / "server.py").unlink()),
            ("folder removed",    lambda src: shutil.rmtree(src / "static")),
            ("file renamed",      lambda src: (src / "server.py").rename(src / "serve.py")),
            ("contents swapped",  lambda src: write_tree(src, {
                "server.py": FIXTURE["backend_manager.py"],
                "backend_manager.py": FIXTURE["server.py"]})),
        ]
        for description, change in cases:
            with self.subTest(description):
                shutil.rmtree(self.source)
                shutil.rmtree(self.dest, ignore_errors=True)
                write_tree(self.source, FIXTURE)
                before = self.stage_ok()
                change(self.source)
                after = self.stage_ok()
                self.assertRegex(after, VERSION_RE)
                self.assertNotEqual(after, before)
                self.assertMirrorsSource()

    def test_caches_and_editor_files_are_left_out(self):
        clean = self.stage_ok()
        write_tree(self.source, {
            "__pycache__/server.cpython-311.pyc": "x",
            "ondrel_backend/__pycache__/config.cpython-311.pyc": "x",
            "stray.pyc": "x",
            "server.py~": "x",
            ".server.py.swp": "x",
            "ondrel_backend/.#config.py": "x",
            "#server.py#": "x",
            "VERSION.txt": "9.9.9+000000000000\n",
        })
        self.assertEqual(self.stage_ok(), clean)
        staged = read_tree(self.dest)
        staged.pop("VERSION.txt")
        self.assertEqual(set(staged), set(FIXTURE))

    def test_files_only_in_the_destination_are_removed(self):
        self.stage_ok()
        write_tree(self.dest, {"old.py": "", "gone/deep/file.txt": "", "__pycache__/x.pyc": ""})
        self.stage_ok()
        self.assertMirrorsSource()
        self.assertFalse((self.dest / "gone").exists())

    def test_unchanged_files_are_not_rewritten(self):
        self.stage_ok()
        for path in self.dest.rglob("*"):
            os.utime(path, ns=(OLD_TIME_NS, OLD_TIME_NS))
        self.stage_ok()
        rewritten = [p for p in self.dest.rglob("*") if p.stat().st_mtime_ns != OLD_TIME_NS]
        self.assertEqual(rewritten, [])

    def test_version_does_not_depend_on_the_location(self):
        other_source = self.source.parent / "elsewhere" / "src"
        write_tree(other_source, FIXTURE)
        self.assertEqual(self.stage_ok(other_source, self.source.parent / "other-dest"),
                         self.stage_ok())

    def test_credential_files_fail_the_staging(self):
        cases = ["fassino-secrets.json", "fassino-auth.json", "FIRST-RUN-PASSWORD.txt",
                 "ondrel_backend/data/fassino-secrets.json"]
        for rel in cases:
            with self.subTest(rel):
                shutil.rmtree(self.dest, ignore_errors=True)
                self.stage_ok()  # an earlier good staging must not pick the file up either
                write_tree(self.source, {rel: '{"password": "hunter2"}'})
                try:
                    result = stage(self.source, self.dest)
                finally:
                    (self.source / rel).unlink()
                self.assertNotEqual(result.returncode, 0)
                self.assertIn(rel, result.stderr)
                name = Path(rel).name
                self.assertEqual([p for p in self.dest.rglob(name)], [])

    def test_the_project_backend_stages(self):
        version = self.stage_ok(bt.BACKEND_SOURCE_DIR, self.dest)
        self.assertRegex(version, r"^1\.2\.3\+[0-9a-f]{12}\n$")
        for rel in ["server.py", "backend_manager.py", "ondrel_backend/__init__.py"]:
            self.assertTrue((self.dest / rel).is_file(), rel)


class ArgumentsTest(unittest.TestCase):
    def test_bad_arguments_fail(self):
        with tempfile.TemporaryDirectory(prefix="ondrel-stage-") as temp:
            temp = Path(temp)
            write_tree(temp / "src", {"server.py": ""})
            (temp / "empty").mkdir()
            cases = [
                ("missing source folder", temp / "nope", temp / "dest"),
                ("empty source folder", temp / "empty", temp / "dest"),
                ("destination inside the source", temp / "src", temp / "src" / "dest"),
            ]
            for description, source, dest in cases:
                with self.subTest(description):
                    result = stage(source, dest)
                    self.assertNotEqual(result.returncode, 0)
                    self.assertIn("StageBackend", result.stderr)
            result = subprocess.run([bt.CMAKE, "-P", str(bt.STAGE_SCRIPT)], capture_output=True,
                                    text=True, timeout=bt.HANG_GUARD_SECONDS)
            self.assertNotEqual(result.returncode, 0)
            self.assertIn("SOURCE_DIR", result.stderr)


if __name__ == "__main__":
    unittest.main()
