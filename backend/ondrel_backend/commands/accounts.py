"""Commands: the administrator password, viewer accounts, their progress and sessions, and
maintenance mode. Passwords are never put in a reply or a log line."""

import functools

from .. import accounts, user_state
from ..store import locked
from . import CommandError, command, require_bool, require_string


def refusals_as_errors(handler):
    @functools.wraps(handler)
    def run(request, context):
        try:
            return handler(request, context)
        except accounts.AccountError as error:
            raise CommandError(str(error)) from None
    return run


def existing_user(request, context):
    """The account named in the request's "username": the administrator or a viewer."""
    name = accounts.clean_username(require_string(request, "username"))
    user = accounts.find_user(context.folder, name, context.notes)
    if user is None:
        raise CommandError(f"There is no user named “{name}”.")
    return user


@command("set-admin-password")
@refusals_as_errors
def set_admin_password(request, context):
    password = require_string(request, "password")
    confirmation = require_string(request, "confirmPassword", allow_empty=True)
    if not accounts.passwords_match(password, confirmation):
        raise CommandError("Passwords do not match.")
    accounts.set_admin_password(context.folder, password, context.notes)
    return {"message": "Admin password saved."}


@command("list-viewers")
def list_viewers(request, context):
    return {"users": [{"username": viewer.username, "readOnly": viewer.read_only}
                      for viewer in accounts.list_viewers(context.folder, context.notes)]}


@command("add-viewer")
@refusals_as_errors
def add_viewer(request, context):
    username = require_string(request, "username")
    password = require_string(request, "password")
    read_only = require_bool(request, "readOnly")
    name, added = accounts.add_or_update_viewer(context.folder, username, password, read_only,
                                                context.notes)
    if added:
        kind = "Read-only guest" if read_only else "Viewer"
        return {"message": f"{kind} “{name}” added."}
    return {"message": f"Viewer “{name}” updated; they must sign in again."}


@command("reset-viewer-password")
@refusals_as_errors
def reset_viewer_password(request, context):
    username = require_string(request, "username")
    password = require_string(request, "password")
    name = accounts.reset_viewer_password(context.folder, username, password, context.notes)
    return {"message": f"Password of “{name}” updated; they must sign in again."}


@command("remove-viewer")
@refusals_as_errors
def remove_viewer(request, context):
    username = require_string(request, "username")
    # Held across both, so that an account added again under this name meanwhile keeps its state.
    with locked(accounts.auth_path(context.folder)):
        name = accounts.remove_viewer(context.folder, username, context.notes)
        user_state.remove_user(context.folder, name, context.notes)
    return {"message": f"Viewer “{name}” removed."}


@command("clear-user-progress")
@refusals_as_errors
def clear_user_progress(request, context):
    user = existing_user(request, context)
    if user_state.clear_progress(context.folder, user.username, context.notes):
        return {"message": f"Watch progress of “{user.username}” cleared."}
    return {"message": f"“{user.username}” had no watch progress to clear."}


@command("revoke-user-sessions")
@refusals_as_errors
def revoke_user_sessions(request, context):
    user = existing_user(request, context)
    accounts.revoke_sessions(context.folder, user.username, context.notes)
    return {"message": f"“{user.username}” was signed out on every device."}


@command("set-maintenance")
def set_maintenance(request, context):
    enabled = require_bool(request, "enabled")
    accounts.set_maintenance(context.folder, enabled, context.notes)
    if enabled:
        return {"message": "Maintenance mode is on: viewers see a maintenance notice."}
    return {"message": "Maintenance mode is off."}
