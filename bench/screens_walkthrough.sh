#!/usr/bin/env bash
# Every screen of the real application under Xvfb while a viewer watches a film through a live
# transcode, in the light look and then in the dark one. For each look:
#   1. a fresh home with one generated 1080p film and the streaming quality set to Medium (720p),
#      so the web player converts the film with FFmpeg as it plays;
#   2. the application starts and its server scans the film;
#   3. a headless chromium signs in to the web library as the administrator and plays the film;
#   4. each sidebar section is clicked with xdotool (Overview, Library, External, Users, Remote
#      Access, Diagnostics, the Settings button, and Setup through the Overview's "Continue Setup"),
#      its title and explanation are looked up on the accessibility bus, and the window is shot;
#   5. on Diagnostics, once the application has gathered the viewer and its transcode: the
#      "Live transcoding" row, then the "Active viewers" card with the viewer's row.
# Screenshots go to <build>/screenshots/walkthrough-screens-<look>-<section>.png. Everything runs
# in a private network namespace (needs root or unprivileged user namespaces) with its own session
# bus. Needs Xvfb, xdotool, imagemagick (import), ffmpeg, chromium, the browser test's node
# modules (scripts/deps test) and the system Python with gir1.2-atspi-2.0.
# Usage: bench/screens_walkthrough.sh [light|dark …]     Each step prints "ok: …" or "FAILED: …".
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=$(realpath -m "${ONDREL_BUILD_DIR:-$root/build}")

if [[ "${1:-}" != --inside ]]; then
  looks=("$@")
  ((${#looks[@]})) || looks=(light dark)
  for look in "${looks[@]}"; do
    [[ "$look" == light || "$look" == dark ]] || { echo "unknown look: $look" >&2; exit 1; }
  done
  for tool in Xvfb xdotool import ffmpeg node chromium unshare dbus-run-session; do
    command -v "$tool" >/dev/null || { echo "needs $tool" >&2; exit 1; }
  done
  [[ -d "$root/tests/e2e/node_modules/playwright-core" ]] || { echo "needs scripts/deps test" >&2; exit 1; }
  /usr/bin/python3 -c 'import gi; gi.require_version("Atspi", "2.0")' 2>/dev/null \
    || { echo "needs the system Python with gir1.2-atspi-2.0" >&2; exit 1; }
  if ! built=$(cmake --build "$build" --target ondrel 2>&1); then
    tail -n 20 <<<"$built"
    echo "FAILED: the application built"
    exit 1
  fi
  work=$(mktemp -d /tmp/ondrel-screens-walk.XXXXXX)
  trap 'rm -rf "$work"' EXIT
  # The session bus and the accessibility bus it starts keep their files in a home of their own.
  mkdir -p "$work/session/.cache" "$work/session/.config" "$work/session/runtime"
  chmod 700 "$work/session/runtime"
  status=0
  # shellcheck disable=SC2016 # the inner shell expands its own arguments
  HOME="$work/session" XDG_CACHE_HOME="$work/session/.cache" XDG_CONFIG_HOME="$work/session/.config" \
    XDG_RUNTIME_DIR="$work/session/runtime" \
    unshare -n sh -c 'ip link set lo up && exec dbus-run-session -- bash "$0" --inside "$@"' \
    "${BASH_SOURCE[0]}" "$build" "$work" "${looks[@]}" || status=$?
  exit $status
fi

build=$2 work=$3
shift 3
looks=("$@")
widgets=(/usr/bin/python3 "$root/bench/accessible_widgets.py")
shots="$build/screenshots"
movies="$work/Movies"
film="Harbour Lights (2021)"
mkdir -p "$shots" "$movies"

pids=()
app_pid=""
viewer_pid=""
log=""
viewer_log=""
finish() {
  for pid in "$viewer_pid" "$app_pid" "${pids[@]}"; do
    [[ -z "$pid" ]] || kill "$pid" 2>/dev/null || true
  done
  wait 2>/dev/null || true
}
trap finish EXIT

ok() { echo "ok: $*"; }
# A failed step ends the walk: every later step builds on it.
fail() {
  echo "FAILED: $*"
  # What the window showed, for the one who reads the failure.
  if [[ -n "$(window)" ]]; then
    import -window "$(window)" "$shots/walkthrough-screens-failed.png" || true
    "${widgets[@]}" dump >"$shots/walkthrough-screens-failed-widgets.txt" 2>&1 || true
    echo "the window and its widgets: $shots/walkthrough-screens-failed.png, …-failed-widgets.txt"
  fi
  for file in "$work/xvfb.log" "$log" "$viewer_log"; do
    if [[ -n "$file" && -f "$file" ]]; then
      echo "--- last lines of $(basename "$file")"
      tail -n 20 "$file"
    fi
  done
  exit 1
}
check() {  # check <text> <command…>: one step
  local text=$1
  shift
  if "$@"; then ok "$text"; else fail "$text"; fi
}
waitFor() {  # waitFor <seconds> <command…>
  local seconds=$1
  shift
  local until=$((SECONDS + seconds))
  while ((SECONDS < until)); do
    "$@" && return 0
    sleep 0.3
  done
  return 1
}

# --- the display, the widgets and the pointer -----------------------------------------------
Xvfb -displayfd 3 -screen 0 1600x1100x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
pids+=($!)
waitFor 60 test -s "$work/display" || fail "the virtual display started"
DISPLAY=":$(cat "$work/display")"
export DISPLAY
# No window manager here: the window is placed and sized by hand.
window_width=1400 window_height=1000

shows() { "${widgets[@]}" has "$1" 2>/dev/null; }
# The screen's title: a label of that text (the sidebar's buttons carry the section names too).
titled() { "${widgets[@]}" find "$1" --role label >/dev/null; }
window() { xdotool search --onlyvisible --name '^Ondrel$' 2>/dev/null | head -1; }
windowShown() { [[ -n "$(window)" ]]; }

scroll() {  # one wheel notch over the middle of the page (4 up, 5 down)
  xdotool mousemove --window "$(window)" $((window_width * 6 / 10)) $((window_height / 2)) click "$1"
  sleep 0.2
}
# Scrolls the page with the wheel until the whole widget is in view; prints its extents.
reveal() {  # reveal <accessible name> [finder options…]
  local x y w h place
  for _ in $(seq 60); do
    if ! read -r x y w h place < <("${widgets[@]}" find "$@"); then
      sleep 0.3
      continue
    fi
    case $place in
      visible)
        echo "$x $y $w $h"
        return 0 ;;
      below) scroll 5 ;;
      above) scroll 4 ;;
    esac
  done
  echo "no widget \"$1\" in view" >&2
  return 1
}
# Scrolls the page until the widget is in view near the top of the window, so that what follows it
# shows too.
revealAtTop() {  # revealAtTop <accessible name> [finder options…]
  local x y w h
  read -r x y w h < <(reveal "$@") || return 1
  for _ in $(seq 30); do
    ((y > window_height / 5)) || return 0
    scroll 5
    read -r x y w h < <(reveal "$@") || return 1
  done
}
inView() { reveal "$@" >/dev/null; }
click() {  # click <accessible name> [finder options…]
  local x y w h
  read -r x y w h < <(reveal "$@") || return 1
  xdotool mousemove $((x + w / 2)) $((y + h / 2)) click 1
  sleep 0.5
}
shoot() {  # shoot <section>: the main window
  sleep 0.6
  import -window "$(window)" "$shots/walkthrough-screens-$look-$1.png"
  echo "screenshot: $shots/walkthrough-screens-$look-$1.png"
}

# --- one look: a fresh home, the application, the viewer, every screen ----------------------
startApp() {  # startApp <folder> <light|dark>
  local home=$1
  mkdir -p "$home/home/.config/Ondrel" "$home/home/.local/share" "$home/home/.cache" "$home/runtime"
  chmod 700 "$home/runtime"
  # Medium plays a 1080p film through a live transcode, at home as over the internet.
  printf '{"OndrelMovieFolders": ["%s"], "OndrelRemoteStreamingQuality": "medium"}\n' "$movies" \
    >"$home/home/.config/Ondrel/Ondrel.json"
  log="$home/ondrel.log"
  # The system bus is out of reach: keeping the computer awake must not reach the real one.
  HOME="$home/home" XDG_CONFIG_HOME="$home/home/.config" XDG_DATA_HOME="$home/home/.local/share" \
    XDG_CACHE_HOME="$home/home/.cache" XDG_RUNTIME_DIR="$home/runtime" \
    DBUS_SYSTEM_BUS_ADDRESS="unix:path=$home/no-system-bus" \
    QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 ONDREL_COLOR_SCHEME="$2" \
    "$build/ondrel" >"$log" 2>&1 &
  app_pid=$!
  waitFor 120 windowShown || fail "the window of the application opened"
  xdotool windowmove "$(window)" 0 0 windowsize "$(window)" "$window_width" "$window_height"
  waitFor 60 shows "Overview" || fail "the window is on the accessibility bus"
}
startViewer() {  # startViewer <folder>
  viewer_log="$1/viewer.log"
  HOME="$1/browser" node "$root/bench/tray_scene_viewer.mjs" "$backend" "$1/browser" headless \
    >"$viewer_log" 2>&1 &
  viewer_pid=$!
  waitFor 90 grep -q playing "$viewer_log"
}
stopAll() {
  kill "$viewer_pid" 2>/dev/null || true
  wait "$viewer_pid" 2>/dev/null || true
  viewer_pid=""
  kill -TERM "$app_pid"
  waitFor 30 sh -c "! kill -0 $app_pid 2>/dev/null" || return 1
  wait "$app_pid" 2>/dev/null || true
  app_pid=""
}

# A section from the sidebar: its button, then its title and explanation on the new screen.
openSection() {  # openSection <sidebar name> <title> <explanation>
  click "$1" --role "push button" && waitFor 10 titled "$2" && waitFor 10 shows "$3"
}
visit() {  # visit <sidebar name> <title> <explanation> <screenshot name>
  check "$1 in the sidebar shows \"$2\"" openSection "$1" "$2" "$3"
  # The page starts at its top.
  reveal "$2" --role label >/dev/null || fail "the title \"$2\" is in view"
  shoot "$4"
}
# The transcode's line reads "<title> · Medium · 3 Mbps · libx264"; the viewer's row "Streaming ·
# <title> · medium".
transcodeListed() { shows " · Medium · 3 Mbps · libx264"; }
transcodeLine() { "${widgets[@]}" dump | grep -o "name='[^']* · Medium · 3 Mbps · libx264'" | head -1 | sed "s/^name='//; s/'\$//"; }
viewerListed() { shows "Streaming · Harbour Lights"; }

# A film taller than 720 lines, long enough to be still playing at the last screen.
ffmpeg -loglevel error -f lavfi -i "testsrc2=size=1920x1080:rate=15:duration=600" \
  -f lavfi -i "sine=frequency=440:duration=600" -c:v libx264 -preset ultrafast -pix_fmt yuv420p \
  -c:a aac -movflags +faststart "$movies/$film.mp4"
ok "a 1080p film of ten minutes in $movies"

for look in "${looks[@]}"; do
  echo "=== the $look look"
  folder="$work/$look"
  startApp "$folder" "$look"
  ok "a fresh installation opened its window ($look look)"
  backend="$folder/home/.local/share/Ondrel/Backend"
  check "the server started" waitFor 180 test -s "$backend/FIRST-RUN-PASSWORD.txt"
  check "the library scan finished" waitFor 120 grep -qs '"complete"' "$backend/cache/scan-status.json"
  check "the application shows the film" waitFor 60 shows "Running • 1 movie"
  check "a headless chromium signed in and plays the film" startViewer "$folder"
  check "the server converts the film for the viewer" \
    waitFor 30 grep -q '"medium"' "$backend/transcode-status.json"

  visit Overview Overview "Your personal movie library, quietly running at home." overview
  check "Continue Setup on the Overview clicked" click "Continue Setup"
  check "the Setup screen's explanation" waitFor 10 shows "The desktop app now performs the local setup work"
  check "the Setup screen's title" waitFor 10 titled "Set Up Ondrel"
  shoot setup
  visit Library "Movie Library" "Ondrel uses the same proven backend that powers the working web player." library
  visit External External "Keep a second video folder separate from your main movie library." external
  visit Users Users "Manage the viewer accounts that can sign in to your Ondrel library." users
  visit "Remote Access" "Remote Access" "Ondrel now handles the local server, DuckDNS and HTTPS setup here." \
    remote-access
  check "Diagnostics in the sidebar shows \"Diagnostics\"" openSection Diagnostics Diagnostics \
    "A simple view of the server, storage and library state — without needing a terminal."
  # The application gathers the viewers and the transcodes on its periodic refresh.
  check "the \"Live transcoding\" row names the film at Medium" waitFor 40 transcodeListed
  reveal Diagnostics --role label >/dev/null || fail "the top of the Diagnostics screen is in view"
  shoot diagnostics
  check "the \"Active viewers\" card lists admin streaming the film" waitFor 40 viewerListed
  check "the card counts one active viewer" shows "1 active"
  revealAtTop "Active viewers" --role label || fail "the card's title is near the top of the window"
  check "the card's transcoding line is in view below it" inView "$(transcodeLine)" --below "Active viewers"
  shoot diagnostics-viewers
  visit Settings Settings "Choose how Ondrel starts, streams and looks." settings
  check "the viewer and the application stopped" stopAll
done
echo "all steps passed"
