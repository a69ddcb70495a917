"""The management commands, one module per area. Each handler takes (request, context) and
returns the reply's extra keys, or raises CommandError with the text the owner sees."""

from pathlib import Path

from ..store import Notes, backend_folder

COMMANDS = {}


class CommandError(Exception):
    """The command failed; the message is the reply's "error"."""


class Context:
    """What a command works on: the Backend folder, and notes for the owner."""

    def __init__(self, folder=None):
        self.folder = Path(folder or backend_folder())
        self.notes = Notes()


def command(name):
    def register(handler):
        COMMANDS[name] = handler
        return handler
    return register


def require_string(request, key, allow_empty=False):
    value = request.get(key)
    if not isinstance(value, str):
        raise CommandError(f"The request needs \"{key}\" as text.")
    if not allow_empty and not value:
        raise CommandError(f"\"{key}\" must not be empty.")
    return value


def require_bool(request, key):
    value = request.get(key)
    if not isinstance(value, bool):
        raise CommandError(f"The request needs \"{key}\" as true or false.")
    return value


def load_all():
    """Imports every command module, which registers its commands."""
    from . import accounts, library, remote  # noqa: F401
