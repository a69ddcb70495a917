"""Commands: library rescan and cancel.

The scan runs inside the server; these only leave a request that its scanner picks up at once
(see library/requests.py).
"""

from ..library import requests
from ..store import StoreError
from . import CommandError, command


@command("request-library-rescan")
def request_library_rescan(request, context):
    try:
        requests.submit(context.folder, "rescan")
    except StoreError as error:
        raise CommandError(f"Could not request a library rescan. {error}") from None
    return {"message": "Library rescan requested. The server will scan your movie folders again."}


@command("cancel-library-scan")
def cancel_library_scan(request, context):
    try:
        requests.submit(context.folder, "cancel")
    except StoreError as error:
        raise CommandError(f"Could not cancel the library scan. {error}") from None
    return {"message": "Cancelling the current library scan. The existing library index will be kept."}
