"""Reading fassino-config.json, the settings file the desktop app writes beside the backend."""

import json
import sys
from pathlib import Path

CONFIG_FILE_NAME = "fassino-config.json"
DEFAULT_BIND_ADDRESS = "127.0.0.1"


def read_config(folder=None):
    """Returns the settings object from CONFIG_FILE_NAME in `folder` (default: the working directory).

    A missing, unreadable or malformed file gives an empty dict, so callers always fall back to
    their defaults; the reason is logged on stderr.
    """
    path = Path(folder if folder is not None else Path.cwd()) / CONFIG_FILE_NAME
    try:
        text = path.read_text(encoding="utf-8")
    except FileNotFoundError:
        return {}
    except (OSError, UnicodeDecodeError) as error:
        log_warning(f"could not read {path}: {error}; using defaults")
        return {}
    try:
        config = json.loads(text)
    except json.JSONDecodeError as error:
        log_warning(f"{path} is not valid JSON ({error}); using defaults")
        return {}
    if not isinstance(config, dict):
        log_warning(f"{path} does not hold a JSON object; using defaults")
        return {}
    return config


def bind_address(config):
    """The address the web server listens on: config["bindAddress"] when it is a non-empty string."""
    value = config.get("bindAddress")
    if isinstance(value, str) and value.strip():
        return value.strip()
    if value is not None:
        log_warning(f"ignoring bindAddress {value!r}; using {DEFAULT_BIND_ADDRESS}")
    return DEFAULT_BIND_ADDRESS


def log_warning(message):
    print(f"warning: {message}", file=sys.stderr, flush=True)
