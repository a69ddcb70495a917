"""web-theme.json, written by the desktop app, as the CSS variables of the pages.

{"mode": "vesk" | "default", "activeThemeID": "...", "theme": {...}}: with mode "vesk" and a
theme, its colours (each {"light": "#rrggbb", "dark": "#rrggbb"}) replace the built-in dark look.
Only values of exactly that form reach the style sheet; anything else keeps the built-in colour,
so the file can never inject CSS.
"""

import json
import re
import threading
from pathlib import Path

THEME_FILE_NAME = "web-theme.json"
COLOUR = re.compile(r"#[0-9A-Fa-f]{6}")

# The built-in look is dark; a theme's light colours fall back to the light column.
BUILT_IN = {
    "wood": "#242621", "grain": "#b3a18a", "paper": "#26302b", "accent": "#4d7069",
    "secondary": "#a3b5ab", "grid": "#2f3d36", "line": "#4a6154", "strongLine": "#6f8a7c",
    "highlight": "#334d40", "ink": "#dee8e0",
}
BUILT_IN_LIGHT = {
    "wood": "#e8ded1", "grain": "#856b4f", "paper": "#faf7ed", "accent": "#4d7069",
    "secondary": "#596b61", "grid": "#dfe5df", "line": "#c7d1c7", "strongLine": "#9fb0a4",
    "highlight": "#dbe8de", "ink": "#334740",
}
BUILT_IN_BASE = "#1d1f1b"
VARIABLES = {
    "wood": "--wood", "grain": "--grain", "paper": "--paper", "accent": "--accent",
    "secondary": "--secondary", "grid": "--grid", "line": "--line",
    "strongLine": "--strong-line", "highlight": "--highlight", "ink": "--ink",
}


def _colour(value):
    return value.lower() if isinstance(value, str) and COLOUR.fullmatch(value) else None


def _block(values, base, indent="  "):
    lines = [f"{indent}{VARIABLES[key]}: {values[key]};" for key in VARIABLES]
    lines.append(f"{indent}--base: {base};")
    return "\n".join(lines)


def theme_css(document):
    """The style sheet of variables for a parsed web-theme.json object (any value)."""
    theme = None
    if isinstance(document, dict) and document.get("mode") == "vesk" and isinstance(document.get("theme"), dict):
        theme = document["theme"]
    if theme is None:
        return ":root {\n  color-scheme: dark;\n" + _block(BUILT_IN, BUILT_IN_BASE) + "\n}\n"
    dark, light = dict(BUILT_IN), dict(BUILT_IN_LIGHT)
    for key in VARIABLES:
        pair = theme.get(key)
        if isinstance(pair, dict):
            dark[key] = _colour(pair.get("dark")) or dark[key]
            light[key] = _colour(pair.get("light")) or light[key]
    base = _colour(theme.get("base")) or BUILT_IN_BASE
    return (":root {\n  color-scheme: dark;\n" + _block(dark, base) + "\n}\n"
            "@media (prefers-color-scheme: light) {\n  :root {\n    color-scheme: light;\n"
            + _block(light, base, "    ")
            + "\n  }\n}\n")


class ThemeFile:
    """The style sheet of the current web-theme.json, rebuilt when the file changes."""

    def __init__(self, folder):
        self.path = Path(folder) / THEME_FILE_NAME
        self._lock = threading.Lock()
        self._key = None
        self._css = theme_css(None)

    def css(self):
        try:
            stat = self.path.stat()
            key = (stat.st_mtime_ns, stat.st_size)
        except OSError:
            key = None
        with self._lock:
            if key == self._key:
                return self._css
        document = None
        if key is not None:
            try:
                document = json.loads(self.path.read_bytes().decode("utf-8"))
            except (OSError, UnicodeDecodeError, json.JSONDecodeError):
                document = None
        css = theme_css(document)
        with self._lock:
            self._key, self._css = key, css
        return css
