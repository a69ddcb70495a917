#!/usr/bin/env bash
# The scene inside tray_screenshot.sh's namespace and session bus. Arguments: root build output.
set -euo pipefail
root=$1 build=$2 out=$3
work=$(mktemp -d /tmp/ondrel-tray-scene.XXXXXX)
pids=()
finish() { for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done; wait 2>/dev/null || true; rm -rf "$work"; }
trap finish EXIT
waitFor() {  # waitFor <what> <seconds> <command…>
  local what=$1 seconds=$2; shift 2
  for _ in $(seq $((seconds * 5))); do "$@" && return 0; sleep 0.2; done
  echo "timed out waiting for $what" >&2; return 1
}

export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" XDG_DATA_HOME="$work/home/.local/share"
export XDG_CACHE_HOME="$work/home/.cache" XDG_RUNTIME_DIR="$work/runtime" DISPLAY=:93
mkdir -p "$XDG_CONFIG_HOME/Ondrel" "$XDG_CONFIG_HOME/lxqt" "$XDG_RUNTIME_DIR" "$work/Movies"
chmod 700 "$XDG_RUNTIME_DIR"
ffmpeg -loglevel error -f lavfi -i "testsrc2=size=1280x720:rate=25:duration=120" \
  -f lavfi -i "sine=frequency=440:duration=120" -c:v libx264 -preset ultrafast -pix_fmt yuv420p \
  -c:a aac -movflags +faststart "$work/Movies/Harbour Lights (2021).mp4"
printf '{"OndrelMovieFolders": ["%s"]}\n' "$work/Movies" > "$XDG_CONFIG_HOME/Ondrel/Ondrel.json"
cat > "$XDG_CONFIG_HOME/lxqt/panel.conf" <<'CONF'
[General]
panels=panel1
[panel1]
plugins=statusnotifier
position=Top
panelSize=32
iconSize=24
alignment=1
[statusnotifier]
type=statusnotifier
CONF

Xvfb :93 -screen 0 1440x900x24 -nolisten tcp & pids+=($!)
waitFor "the display" 10 xdpyinfo -display :93 >/dev/null 2>&1
lxqt-panel >"$work/panel.log" 2>&1 & pids+=($!)
waitFor "the StatusNotifier host" 15 dbus-send --session --print-reply --dest=org.kde.StatusNotifierWatcher \
  /StatusNotifierWatcher org.freedesktop.DBus.Properties.Get string:org.kde.StatusNotifierWatcher \
  string:IsStatusNotifierHostRegistered >/dev/null 2>&1
"$build/ondrel" >"$work/ondrel.log" 2>&1 & pids+=($!)
backend="$XDG_DATA_HOME/Ondrel/Backend"
waitFor "the server" 120 test -s "$backend/FIRST-RUN-PASSWORD.txt"
waitFor "the library scan" 60 grep -q '"complete"' "$backend/cache/scan-status.json"
node "$root/bench/tray_scene_viewer.mjs" "$backend" "$work/browser" >"$work/viewer.log" 2>&1 & pids+=($!)
waitFor "the film to play" 60 grep -q playing "$work/viewer.log"
# The activity file lists the viewer once the stream has been seen; the application reads it on
# its ten-second diagnostics refresh.
waitFor "the viewer in the activity file" 30 grep -q '"admin"' "$backend/activity-status.json"
sleep 11
# No window manager here: place the windows by hand below the panel, the browser in front.
xdotool windowmove "$(xdotool search --onlyvisible --name '^Ondrel$' | head -1)" 420 60
browser=$(xdotool search --onlyvisible --class chromium | head -1)
xdotool windowmove "$browser" 0 60 windowraise "$browser"
sleep 2
panel=$(xdotool search --onlyvisible --class lxqt-panel | head -1)
eval "$(xdotool getwindowgeometry --shell "$panel")"
# The only item on the panel sits at its leading end.
xdotool mousemove $((X + 16)) $((Y + HEIGHT / 2)) click 3
sleep 1.5
import -window root "$out"
echo "screenshot: $out"
[[ -z "${TRAY_SCENE_HOLD:-}" ]] || sleep "$TRAY_SCENE_HOLD"
