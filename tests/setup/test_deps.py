"""scripts/deps: the run command installs what building and running need, the test command adds
what only the tests need. Read through its --list mode; nothing is installed."""

import os
import shutil
import subprocess
import unittest
from pathlib import Path

DEPS = Path(os.environ.get("ONDREL_DEPS_SCRIPT")
            or Path(__file__).resolve().parents[2] / "scripts" / "deps")

# Programs that running needs: the system tools the application calls, and the Caddy and FFmpeg
# its private runtime is made from by the build that scripts/run does first.
RUN_TIME_PROGRAMS = ["/usr/bin/curl", "/usr/bin/shasum", "/usr/bin/tar", "/usr/bin/lsof",
                     "/bin/ps", "/usr/bin/caddy", "/usr/bin/ffmpeg"]


def listing(purpose):
    """The set of "apt NAME" and "npm FOLDER" lines that `deps --list purpose` prints."""
    result = subprocess.run([str(DEPS), "--list", purpose], capture_output=True, text=True,
                            timeout=60)
    if result.returncode != 0:
        raise AssertionError(f"deps --list {purpose} failed: {result.stderr}")
    entries = set(result.stdout.splitlines())
    malformed = [entry for entry in entries if not entry.startswith(("apt ", "npm "))]
    if not entries or malformed:
        raise AssertionError(f"deps --list {purpose} printed {result.stdout!r}")
    return entries


def owning_package(program):
    """The Debian package that holds the program, under its own path or the merged /usr one."""
    variants = {program}
    for prefix in ("/bin/", "/sbin/"):
        if program.startswith(prefix):
            variants.add("/usr" + program)
        if program.startswith("/usr" + prefix):
            variants.add(program[len("/usr"):])
    for path in sorted(variants):
        result = subprocess.run(["dpkg-query", "-S", path], capture_output=True, text=True,
                                timeout=60)
        for line in result.stdout.splitlines():
            package, separator, owned = line.partition(": ")
            if separator and owned == path and "," not in package:
                return package.split(":")[0]
    return None


class DepsListTest(unittest.TestCase):
    def test_run_set_leaves_out_what_only_the_tests_use(self):
        run = listing("run")
        for entry in ["apt chromium", "apt nodejs", "apt npm", "apt xvfb", "apt xauth",
                      "npm tests/e2e"]:
            with self.subTest(entry=entry):
                self.assertNotIn(entry, run)
        self.assertFalse([entry for entry in run if entry.startswith("npm ")])

    def test_test_set_is_the_run_set_and_the_test_tools(self):
        run, test = listing("run"), listing("test")
        self.assertLessEqual(run, test)
        for entry in ["apt chromium", "apt xvfb", "npm tests/e2e"]:
            with self.subTest(entry=entry):
                self.assertIn(entry, test)

    @unittest.skipUnless(shutil.which("dpkg-query"), "not a Debian system")
    def test_run_set_holds_every_program_the_application_runs(self):
        run = listing("run")
        for program in RUN_TIME_PROGRAMS:
            with self.subTest(program=program):
                package = owning_package(program)
                self.assertIsNotNone(package, f"no installed package holds {program}")
                self.assertIn(f"apt {package}", run)

    def test_unknown_purpose_installs_nothing(self):
        for arguments in [[], ["all"], ["--list"], ["--list", "run", "test"]]:
            with self.subTest(arguments=arguments):
                result = subprocess.run([str(DEPS), *arguments], capture_output=True, text=True,
                                        timeout=60)
                self.assertEqual(result.returncode, 2)
                self.assertEqual(result.stdout, "")


if __name__ == "__main__":
    unittest.main()
