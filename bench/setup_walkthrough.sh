#!/usr/bin/env bash
# The owner's first setup and a move to a new installation, on the real application under Xvfb,
# driven by real X clicks and keystrokes (xdotool) on widgets found through the accessibility bus:
#   1. a fresh home, light look: Setup screen, Recheck on the components, Open on the movie-folder
#      step, Add Movie Folder… and the folder panel, back to Setup, the administrator password
#      typed twice and saved; the web library signs the administrator in over HTTP;
#   2. a viewer account is added; Settings, Export Configuration Backup… and the save panel;
#   3. the application quits and its whole home (data folder and settings) is removed;
#   4. a new home, dark look: Settings, Restore Backup… and the open panel; the server comes back
#      on 127.0.0.1:8000 and signs in the administrator and the viewer with their old passwords.
# Screenshots go to <build>/screenshots/walkthrough-setup-*.png. Everything runs in a private
# network namespace (needs root or unprivileged user namespaces) with its own session bus.
# Needs Xvfb, xdotool, imagemagick (import), curl, ffmpeg and the system Python with the AT-SPI
# introspection data (gir1.2-atspi-2.0).
# Usage: bench/setup_walkthrough.sh        Each step prints "ok: …" or "FAILED: …".
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=$(realpath -m "${ONDREL_BUILD_DIR:-$root/build}")

if [[ "${1:-}" != --inside ]]; then
  for tool in Xvfb xdotool import curl ffmpeg unshare dbus-run-session; do
    command -v "$tool" >/dev/null || { echo "needs $tool" >&2; exit 1; }
  done
  /usr/bin/python3 -c 'import gi; gi.require_version("Atspi", "2.0")' 2>/dev/null \
    || { echo "needs the system Python with gir1.2-atspi-2.0" >&2; exit 1; }
  cmake --build "$build" --target ondrel >/dev/null
  work=$(mktemp -d /tmp/ondrel-setup-walk.XXXXXX)
  trap 'rm -rf "$work"' EXIT
  # The session bus and the accessibility bus it starts keep their files in a home of their own.
  mkdir -p "$work/session/.cache" "$work/session/.config" "$work/session/runtime"
  chmod 700 "$work/session/runtime"
  status=0
  # shellcheck disable=SC2016 # the inner shell expands its own arguments
  HOME="$work/session" XDG_CACHE_HOME="$work/session/.cache" XDG_CONFIG_HOME="$work/session/.config" \
    XDG_RUNTIME_DIR="$work/session/runtime" \
    unshare -n sh -c 'ip link set lo up && exec dbus-run-session -- bash "$0" --inside "$1" "$2"' \
    "${BASH_SOURCE[0]}" "$build" "$work" || status=$?
  exit $status
fi

build=$2 work=$3
widgets=(/usr/bin/python3 "$root/bench/accessible_widgets.py")
shots="$build/screenshots"
movies="$work/Movies"
backup="$work/backups/Ondrel-Backup.ondrel-backup.zip"
admin_password="harbour-lights-admin-2026"
viewer_name="orchard"
viewer_password="quiet-orchard-viewer-7"
mkdir -p "$shots" "$movies" "$(dirname "$backup")"

pids=()
app_pid=""
log=""
finish() {
  [[ -z "$app_pid" ]] || kill "$app_pid" 2>/dev/null || true
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
}
trap finish EXIT

ok() { echo "ok: $*"; }
# A failed step ends the walk: every later step builds on it.
fail() {
  echo "FAILED: $*"
  if [[ -n "$log" && -f "$log" ]]; then
    echo "--- last lines of the application's log"
    tail -n 20 "$log"
  fi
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

# --- the display, the widgets, the pointer and the keyboard ---------------------------------
Xvfb -displayfd 3 -screen 0 1600x1100x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
pids+=($!)
waitFor 60 test -s "$work/display" || fail "the virtual display started"
display=$(cat "$work/display")
export DISPLAY=":$display"
# No window manager here: the window is placed and sized by hand.
window_width=1400 window_height=1000

shows() { "${widgets[@]}" has "$1"; }
window() { xdotool search --onlyvisible --name '^Ondrel$' 2>/dev/null | head -1; }
windowShown() { [[ -n "$(window)" ]]; }
panelOpen() { xdotool search --onlyvisible --name "^$1\$" >/dev/null 2>&1; }
panelClosed() { ! panelOpen "$1"; }

scroll() {  # one wheel notch over the middle of the page (4 up, 5 down)
  xdotool mousemove --window "$(window)" $((window_width * 6 / 10)) $((window_height / 2)) click "$1"
  sleep 0.2
}
# Brings the widget into the page's view with the wheel, then clicks its middle.
click() {  # click <accessible name> [finder options…]
  local x y w h place
  for _ in $(seq 40); do
    if ! read -r x y w h place < <("${widgets[@]}" find "$@"); then
      sleep 0.3
      continue
    fi
    case $place in
      visible)
        xdotool mousemove $((x + w / 2)) $((y + h / 2)) click 1
        sleep 0.5
        return 0 ;;
      below) scroll 5 ;;
      above) scroll 4 ;;
    esac
  done
  echo "no widget \"$1\" to click" >&2
  return 1
}
typeInto() {  # typeInto <accessible name> <text>
  click "$1" && xdotool type --delay 12 "$2"
}
shoot() {  # shoot <name>: the main window
  sleep 0.6
  import -window "$(window)" "$shots/walkthrough-setup-$1.png"
  echo "screenshot: $shots/walkthrough-setup-$1.png"
}
shootScreen() {  # shootScreen <name>: the whole display, with a panel over the window
  sleep 0.6
  import -window root "$shots/walkthrough-setup-$1.png"
  echo "screenshot: $shots/walkthrough-setup-$1.png"
}
# Types a path into the file panel of that title and accepts it with Return.
answerPanel() {  # answerPanel <title> <path> <screenshot name>
  waitFor 15 panelOpen "$1" || return 1
  xdotool windowfocus --sync "$(xdotool search --onlyvisible --name "^$1\$" | head -1)"
  xdotool key ctrl+a
  xdotool type --delay 12 "$2"
  shootScreen "$3"
  xdotool key Return
  waitFor 15 panelClosed "$1"
}

# --- the application in a home of its own ---------------------------------------------------
startApp() {  # startApp <folder> <light|dark>
  local home=$1
  mkdir -p "$home/home/.config" "$home/home/.local/share" "$home/home/.cache" "$home/runtime"
  chmod 700 "$home/runtime"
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
quitApp() {
  kill -TERM "$app_pid"
  waitFor 30 sh -c "! kill -0 $app_pid 2>/dev/null" || return 1
  wait "$app_pid" 2>/dev/null || true
  app_pid=""
  waitFor 30 serverSilent
}
openSetup() { click "Overview" --role "push button" && click "Continue Setup" && waitFor 10 shows "Set Up Ondrel"; }
openSettings() { click "Settings" --role "push button" && waitFor 10 shows "Data safety"; }
openFolderStep() { click Open --below "Choose movie folders" && waitFor 10 shows "Movie folders"; }

# The web library's answer to a sign-in: 303 with a session cookie for a known account.
signIn() {  # signIn <user> <password>: prints the HTTP status
  curl -s --noproxy '*' -o /dev/null -w '%{http_code}' -D "$work/answer-headers" \
    --data-urlencode "username=$1" --data-urlencode "password=$2" --data-urlencode "next=/" \
    http://127.0.0.1:8000/login || true
}
signsIn() {  # signsIn <user> <password>
  [[ "$(signIn "$1" "$2")" == 303 ]] && grep -qi '^set-cookie: ondrel_session=' "$work/answer-headers"
}
refused() {  # refused <user> <password>
  local code
  code=$(signIn "$1" "$2")
  echo "  (answer $code)"
  [[ "$code" == 401 ]]
}
serverAnswers() { curl -s --noproxy '*' -o /dev/null http://127.0.0.1:8000/login; }
serverSilent() { ! serverAnswers; }

# A short film, so the library has something to show.
ffmpeg -loglevel error -f lavfi -i "testsrc2=size=320x180:rate=25:duration=4" \
  -f lavfi -i "sine=frequency=440:duration=4" -c:v libx264 -preset ultrafast -pix_fmt yuv420p \
  -c:a aac -shortest "$movies/Harbour Lights (1951).mp4"

# === 1. First installation: the Setup screen by clicking ====================================
first="$work/first"
startApp "$first" light
ok "a fresh installation opened its window (light look)"
check "Continue Setup on the Overview opens the Setup screen" openSetup
check "the bundled components were prepared (Recheck offered)" waitFor 240 shows "Recheck"
check "the Setup screen counts 1 of 4 steps" shows "1 of 4 app-managed steps complete"
shoot 01-before-light
check "Recheck on step 1 clicked" click Recheck
check "the components stay ready after Recheck" waitFor 20 shows "Bundled components prepared"

check "Open on \"Choose movie folders\" shows the Library screen" openFolderStep
check "Add Movie Folder… clicked" click "Add Movie Folder…"
check "the folder panel took $movies" answerPanel "Choose a Movie Folder" "$movies" 02-folder-panel
check "the Library screen lists the chosen folder" waitFor 10 shows "$movies"
check "the server started and found the film" waitFor 120 shows "Running • 1 movie"

check "back on the Setup screen" openSetup
check "typed the administrator password" typeInto "Admin password (12+ characters)" "$admin_password"
check "typed it again to confirm" typeInto "Confirm admin password" "$admin_password"
shoot 03-password-typed-light
check "Save Admin Password clicked" click "Save Admin Password"
check "the backend saved the password (\"Admin password saved.\")" waitFor 30 shows "Admin password saved."
check "step 3 reads as configured" shows "Your administrator password has been configured."
check "the Setup screen counts 3 of 4 steps" shows "3 of 4 app-managed steps complete"
shoot 04-after-light

check "the web library signs the administrator in with the new password" \
  waitFor 20 signsIn admin "$admin_password"
check "a wrong administrator password is refused" refused admin "not-the-password-at-all"

# === 2. A viewer account, then the backup from the Settings screen ==========================
# The viewer is added with the backend's own management command, the one the Users screen sends.
backend="$first/home/.local/share/Ondrel/Backend"
reply=$(cd "$backend" && printf '{"command":"add-viewer","username":"%s","password":"%s","readOnly":false}' \
          "$viewer_name" "$viewer_password" | ../Runtime/python/bin/python3 backend_manager.py)
[[ "$reply" == *'"ok": true'* ]] || fail "viewer account added: $reply"
ok "viewer account \"$viewer_name\" added: $reply"
check "the web library signs the viewer in" waitFor 20 signsIn "$viewer_name" "$viewer_password"

check "Settings in the sidebar shows the Settings screen" openSettings
check "the Data safety card has no backup yet" shows "No configuration backup yet"
shoot 05-settings-light
check "Export Configuration Backup… clicked" click "Export Configuration Backup…"
check "the save panel took $backup" answerPanel "Export Ondrel Backup" "$backup" 06-export-panel
check "the backup file was written" waitFor 30 test -s "$backup"
check "the Data safety card names the backup" waitFor 10 shows "Last backup:"
contents=$(/usr/bin/python3 -m zipfile -l "$backup")
for name in manifest.json preferences.json fassino-auth.json fassino-config.json; do
  [[ "$contents" == *"Ondrel Backup/$name"* ]] || fail "the backup holds \"Ondrel Backup/$name\""
done
ok "the backup holds the manifest, the preferences, the accounts and the server configuration"
shoot 07-settings-exported-light

# === 3. The installation goes away ==========================================================
check "the application quit and the server with it" quitApp
rm -rf "$first/home/.local/share/Ondrel"
check "the data folder is removed" test ! -e "$first/home/.local/share/Ondrel"
rm -rf "$first"
check "the whole first home (settings too) is removed" test ! -e "$first"

# === 4. A new installation, restored from the backup ========================================
second="$work/second"
startApp "$second" dark
ok "a new installation opened its window (dark look)"
check "the Setup screen of the new installation" openSetup
check "its components were prepared" waitFor 240 shows "Recheck"
check "it counts 1 of 4 steps" shows "1 of 4 app-managed steps complete"
shoot 08-new-installation-dark
check "no server runs before the restore" serverSilent

check "Settings in the sidebar" openSettings
check "Restore Backup… clicked" click "Restore Backup…"
check "the open panel took $backup" answerPanel "Restore Ondrel Backup" "$backup" 09-restore-panel
check "the server came back on 127.0.0.1:8000" waitFor 120 serverAnswers
check "the restored server signs the administrator in with the password of step 1" \
  waitFor 30 signsIn admin "$admin_password"
check "the restored server signs the viewer in" waitFor 30 signsIn "$viewer_name" "$viewer_password"
check "a wrong viewer password is refused" refused "$viewer_name" "not-the-viewer-password"
check "the restored movie folder is back in the settings" \
  grep -qF "$movies" "$second/home/.config/Ondrel/Ondrel.json"
check "the restored server found the film" waitFor 120 shows "Running • 1 movie"
shoot 10-settings-restored-dark
check "the Setup screen after the restore" openSetup
check "it counts 3 of 4 steps" waitFor 20 shows "3 of 4 app-managed steps complete"
check "step 3 reads as configured" shows "Your administrator password has been configured."
shoot 11-restored-dark
check "the application quit and the server with it" quitApp
echo "all steps passed"
