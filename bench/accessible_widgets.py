#!/usr/bin/python3
"""Finds the application's widgets through the accessibility bus, for the walkthroughs that click
the real window with xdotool.

  accessible_widgets.py find NAME [--role ROLE] [--below TEXT] [--app APP]
      prints "X Y WIDTH HEIGHT PLACE" (screen pixels) of the first showing widget whose
      accessible name is NAME; with --below, of the one nearest under the showing text TEXT (a
      label or any named widget). PLACE is "visible" when the whole widget is on screen, else
      "below" or "above": the way its page must scroll to show it. Exit status 1 when there is
      none.
  accessible_widgets.py has TEXT [--app APP]
      exit status 0 when a showing widget's name or text contains TEXT.
  accessible_widgets.py dump [--app APP]
      prints the tree: role, name, text, extents.

Needs the system Python with the AT-SPI introspection data (gir1.2-atspi-2.0) and an application
started with QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 on the same session bus.
"""

import argparse
import sys

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi  # noqa: E402

# Bounds a walk through a tree that a broken application could make endless.
MAX_NODES = 20000


def application(name):
    desktop = Atspi.get_desktop(0)
    for index in range(desktop.get_child_count()):
        app = desktop.get_child_at_index(index)
        if app is not None and (app.get_name() or "").lower() == name.lower():
            return app
    return None


def walk(node):
    """Every node under node, depth first, with its depth and its parents."""
    stack = [(node, 0, ())]
    seen = 0
    while stack:
        current, level, parents = stack.pop()
        seen += 1
        if seen > MAX_NODES:
            return
        yield current, level, parents
        try:
            count = current.get_child_count()
        except gi.repository.GLib.Error:
            continue
        children = []
        for index in range(count):
            try:
                child = current.get_child_at_index(index)
            except gi.repository.GLib.Error:
                continue
            if child is not None:
                children.append((child, level + 1, parents + (current,)))
        stack.extend(reversed(children))


def showing(node):
    try:
        return node.get_state_set().contains(Atspi.StateType.SHOWING)
    except gi.repository.GLib.Error:
        return False


def extents(node):
    rect = node.get_extents(Atspi.CoordType.SCREEN)
    return rect.x, rect.y, rect.width, rect.height


def text_of(node):
    try:
        count = Atspi.Text.get_character_count(node)
        return Atspi.Text.get_text(node, 0, count) or ""
    except (gi.repository.GLib.Error, AttributeError, TypeError):
        pass
    return ""


def label(node):
    """What a person reads on the widget: its accessible name, else its text."""
    return node.get_name() or text_of(node)


def role(node):
    try:
        return node.get_role_name() or ""
    except gi.repository.GLib.Error:
        return ""


def showing_nodes(app):
    for node, level, parents in walk(app):
        if showing(node):
            yield node, level, parents


def clip(parents, node):
    """The part of node's extents that its ancestors leave on screen (a scroll area's viewport
    is one of them), as (x, y, width, height)."""
    x, y, w, h = extents(node)
    left, top, right, bottom = x, y, x + w, y + h
    for parent in parents:
        if role(parent) == "application":
            continue
        px, py, pw, ph = extents(parent)
        left, top = max(left, px), max(top, py)
        right, bottom = min(right, px + pw), min(bottom, py + ph)
    return left, top, max(0, right - left), max(0, bottom - top)


def placement(parents, node):
    """"visible" when the whole widget is on screen, else the way to scroll: "below" or "above"."""
    _, y, w, h = extents(node)
    _, cy, cw, ch = clip(parents, node)
    if (cw, ch) == (w, h):
        return "visible"
    return "above" if cy > y else "below"


def find(app, name, wanted_role=None, below=None):
    """The widget asked for, with its ancestors; None when there is none showing."""
    matches = [(node, parents) for node, _, parents in showing_nodes(app)
               if node.get_name() == name and (wanted_role is None or role(node) == wanted_role)]
    if not matches:
        return None
    if below is None:
        return matches[0]
    anchors = [node for node, _, _ in showing_nodes(app) if label(node) == below]
    if not anchors:
        return None
    ax, ay, _, _ = extents(anchors[0])
    under = [match for match in matches if extents(match[0])[1] >= ay]
    if not under:
        return None
    # Nearest below the anchor, then nearest across.
    return min(under, key=lambda match: (extents(match[0])[1] - ay, abs(extents(match[0])[0] - ax)))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("action", choices=["find", "has", "dump"])
    parser.add_argument("name", nargs="?")
    parser.add_argument("--role")
    parser.add_argument("--below")
    parser.add_argument("--app", default="Ondrel")
    args = parser.parse_args()

    app = application(args.app)
    if app is None:
        print(f"no application named {args.app} on the accessibility bus", file=sys.stderr)
        return 1

    if args.action == "dump":
        for node, level, _ in walk(app):
            x, y, w, h = extents(node) if level else (0, 0, 0, 0)
            flag = "" if showing(node) else " (hidden)"
            print(f"{'  ' * level}{role(node)} name={node.get_name()!r} text={text_of(node)!r} "
                  f"at {x},{y} {w}x{h}{flag}")
        return 0

    if args.name is None:
        parser.error("a name is needed")

    if args.action == "has":
        return 0 if any(args.name in label(node) for node, _, _ in showing_nodes(app)) else 1

    found = find(app, args.name, args.role, args.below)
    if found is None:
        return 1
    node, parents = found
    print(*extents(node), placement(parents, node))
    return 0


if __name__ == "__main__":
    sys.exit(main())
