#!/usr/bin/env bash
# Takes a screenshot of the tray menu while the server runs and one viewer plays a film: the real
# application in a fresh home under Xvfb, with lxqt-panel as the StatusNotifier host on a private
# session bus, and a visible chromium signed in to the web library. Runs in a private network
# namespace (needs root or unprivileged user namespaces). Needs lxqt-panel, Xvfb, xdotool,
# imagemagick and the browser test's node modules (scripts/deps test).
# Usage: bench/tray_screenshot.sh [output.png]
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build="${ONDREL_BUILD_DIR:-$root/build}"
out=$(realpath -m "${1:-$build/screenshots/tray-menu-with-viewer.png}")
for tool in lxqt-panel Xvfb xdotool import dbus-run-session; do
  command -v "$tool" >/dev/null || { echo "needs $tool" >&2; exit 1; }
done
cmake --build "$build" --target ondrel >/dev/null
mkdir -p "$(dirname "$out")"
exec unshare -n sh -c 'ip link set lo up && exec dbus-run-session -- bash "$0" "$@"' \
  "$root/bench/tray_scene.sh" "$root" "$build" "$out"
