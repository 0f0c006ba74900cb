#!/usr/bin/env bash
# The real program's tray icon in a tint2 panel's system tray: it is there with
# its title, shows its tooltip on hover, a click opens its menu, and its last item ends the program
# with exit code 0; from start to quit the program prints nothing.
# Usage: tray.sh <program>
set -euo pipefail
. "$(dirname "$0")/common.sh"
isolate "$@"
program=$(realpath "$1")
work=$(mktemp -d)
pids=()
cleanup() { teardown "$work"; }
trap cleanup EXIT
die() { echo "tray: $*" >&2; [ -f "$work/log" ] && cat "$work/log" >&2; exit 1; }
ensure_display

# Another test on this display may have left its accessibility bus named on
# the root window, gone with its folder: GTK would warn of it here.
start_beside_tray "$program" "$work" tint2 NO_AT_BRIDGE=1 || die "no tray icon named by its tooltip"

visible() { { xdotool search --onlyvisible --class bramble 2>/dev/null || true; } | wc -l; }
# Resting on the icon shows its tooltip.
before_hover=$(visible)
xdotool mousemove $((X + WIDTH / 2)) $((Y + HEIGHT / 2))
tip=no
for _ in $(seq 25); do
  [ "$(visible)" -gt "$before_hover" ] && { tip=yes; break; }
  sleep 0.2
done
[ "$tip" = yes ] || die "no tooltip when the pointer rests on the icon"
xdotool mousemove 0 "$((Y + HEIGHT + 200))"
sleep 0.5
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
# A new user reads any line on a normal start and quit as an error.
[ ! -s "$work/log" ] || die "a clean start and quit printed something"
echo "tray: icon with its tooltip, menu on click, Quit ends with 0, nothing printed"
