"""The source tree's layers: every include points down or sideways, never up."""
import os
import re
import unittest

SOURCE = os.environ["ONDREL_SOURCE_DIR"]

# Bottom first. A file may include files of its own layer and of the layers before it.
LAYERS = ["platform", "formats", "models", "design", "views", "app"]
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.MULTILINE)


def layer_of(path):
    top = path.split("/", 1)[0]
    return LAYERS.index(top) if top in LAYERS else None


def sources():
    for folder, _, names in os.walk(SOURCE):
        for name in names:
            if name.endswith((".h", ".cpp")):
                full = os.path.join(folder, name)
                yield os.path.relpath(full, SOURCE)


def resolve(includer, included):
    """The included file as a path below src/, or None for a generated or system header."""
    beside = os.path.normpath(os.path.join(os.path.dirname(includer), included))
    if os.path.isfile(os.path.join(SOURCE, beside)):
        return beside
    if os.path.isfile(os.path.join(SOURCE, included)):
        return included
    return None


class Layers(unittest.TestCase):
    def test_no_include_runs_upward(self):
        upward = []
        for path in sources():
            own = layer_of(path)
            if own is None:
                continue
            with open(os.path.join(SOURCE, path), encoding="utf-8") as file:
                text = file.read()
            for included in INCLUDE.findall(text):
                target = resolve(path, included)
                layer = layer_of(target) if target else None
                if layer is not None and layer > own:
                    upward.append(f"{path} includes {target}")
        self.assertEqual(upward, [])

    def test_screens_live_in_their_folders(self):
        # Only the pieces every screen shares stay at the top of the views layer.
        views = os.path.join(SOURCE, "views")
        loose = sorted(name for name in os.listdir(views)
                       if os.path.isfile(os.path.join(views, name)) and not name.startswith("StateObserver."))
        self.assertEqual(loose, [])


if __name__ == "__main__":
    unittest.main()
