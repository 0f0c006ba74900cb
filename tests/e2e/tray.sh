#!/usr/bin/env bash
# The real program's tray icon in a system tray (trayer): it is there with
# its tooltip, a click opens its menu, and its last item ends the program
# with exit code 0.
# Usage: tray.sh <program>
set -euo pipefail
program=$(realpath "$1")
work=$(mktemp -d)
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; wait "$p" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT
die() { echo "tray: $*" >&2; [ -f "$work/log" ] && cat "$work/log" >&2; exit 1; }
[ -n "${DISPLAY:-}" ] || die "needs an X display"

trayer --edge top --align right --widthtype pixel --width 120 --height 32 >/dev/null 2>&1 & pids+=($!)
sleep 0.5
# A session bus of its own for the tray; the program is our direct child so
# that it can be stopped.
eval "$(dbus-launch --sh-syntax)"
pids+=("$DBUS_SESSION_BUS_PID")
env -u APPDATA -u LOCALAPPDATA HOME="$work" XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data" \
  XDG_CACHE_HOME="$work/cache" BRAMBLE_ARENA=0 "$program" >"$work/log" 2>&1 &
app=$!
pids+=($app)

tooltip="Bramble: Desktop Companions that live on your screen. Collect your Brambles."
icon=""
for _ in $(seq 100); do
  icon=$(xdotool search --name "^${tooltip}\$" 2>/dev/null | head -1) && [ -n "$icon" ] && break
  kill -0 "$app" 2>/dev/null || die "the program ended"
  sleep 0.2
done
[ -n "$icon" ] || die "no tray icon named by its tooltip"
eval "$(xdotool getwindowgeometry --shell "$icon")"

visible() { { xdotool search --onlyvisible --class bramble 2>/dev/null || true; } | wc -l; }
menus_before=$(visible)
xdotool mousemove $((X + WIDTH / 2)) $((Y + HEIGHT / 2)) click 1
opened=no
for _ in $(seq 25); do
  [ "$(visible)" -gt "$menus_before" ] && { opened=yes; break; }
  sleep 0.2
done
[ "$opened" = yes ] || die "a click on the icon opened no menu"

# Up from the top wraps to the last item, "Quit Bramble".
sleep 0.3
xdotool key Up
sleep 0.2
xdotool key Return
rc=""
for _ in $(seq 50); do
  kill -0 "$app" 2>/dev/null || { wait "$app" && rc=0 || rc=$?; break; }
  sleep 0.2
done
[ -n "$rc" ] || die "the program did not end after Quit"
[ "$rc" -eq 0 ] || die "exit code $rc after Quit"
echo "tray: icon with its tooltip, menu on click, Quit ends with 0"
