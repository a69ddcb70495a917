"""One-shot maintenance commands for the Ondrel backend, run by the desktop app.

Reads one JSON object from standard input, for example {"command": "...", ...}, and writes
exactly one JSON object to standard output: {"ok": true, ...} or {"ok": false, "error": "..."}.
The exit status is 0 whenever a reply was written; failures are reported in the reply. Nothing
else may appear on standard output, so diagnostics go to standard error.
"""

import json
import sys

from ondrel_backend.commands import COMMANDS, CommandError, Context, load_all
from ondrel_backend.store import StoreError, take_pending_notes


def handle(raw):
    """Returns the reply object for the raw bytes read from standard input."""
    try:
        text = raw.decode("utf-8")
    except UnicodeDecodeError:
        return failure("The request is not UTF-8 text.")
    if not text.strip():
        return failure("No request was given on standard input.")
    try:
        request = json.loads(text)
    except json.JSONDecodeError as error:
        return failure(f"The request is not valid JSON: {error.msg} at line {error.lineno}, "
                       f"column {error.colno}.")
    if not isinstance(request, dict):
        return failure("The request must be a JSON object.")

    command = request.get("command")
    if not isinstance(command, str) or not command:
        return failure("The request has no command.")
    load_all()
    run = COMMANDS.get(command)
    if run is None:
        return failure(f"Unknown command: {command}")
    context = Context()
    try:
        reply = {"ok": True, **(run(request, context) or {})}
    except (CommandError, StoreError) as error:
        reply = failure(str(error))
    return with_notes(reply, pending_notes(context) + context.notes.items)


def pending_notes(context):
    """What the server had to tell the owner since the last command (it has no reply of its own)."""
    try:
        return take_pending_notes(context.folder)
    except StoreError as error:
        return [str(error)]


def failure(message):
    return {"ok": False, "error": message}


def with_notes(reply, notes):
    """Adds what the owner must know (a damaged file moved aside) to the text they will see."""
    if not notes:
        return reply
    reply["notes"] = list(notes)
    key = "message" if reply.get("ok") is True else "error"
    if isinstance(reply.get(key), str):
        reply[key] = " ".join([reply[key], *notes])
    elif reply.get("ok") is True:
        reply["message"] = " ".join(notes)
    return reply


def main():
    reply_stream = sys.stdout
    # Anything a command prints by mistake lands on stderr instead of corrupting the reply.
    sys.stdout = sys.stderr
    try:
        reply = handle(sys.stdin.buffer.read())
    except Exception as error:  # the caller must still get a reply object
        print(f"backend_manager: {error!r}", file=sys.stderr)
        reply = failure(f"Internal error: {error}")
    reply_stream.write(json.dumps(reply) + "\n")
    reply_stream.flush()
    return 0


if __name__ == "__main__":
    sys.exit(main())
