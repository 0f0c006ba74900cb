#!/usr/bin/env bash
# The X11 desktop queries on a real display with a window manager and a
# compositor: work areas from a dock's strut, pointer and buttons with the
# button map swapped, the active window and its process, last-input
# readings that stay put without input and move with a key press.
# Usage: desktop_queries.sh <bramble_desktop_probe>
set -euo pipefail
. "$(dirname "$0")/common.sh"
isolate "$@"
probe=$(realpath "$1")
work=$(mktemp -d)
pids=()
cleanup() {
  "$probe" map 1 2 3 2>/dev/null || true
  teardown "$work"
}
trap cleanup EXIT
die() { echo "desktop queries: $*" >&2; exit 1; }

ensure_display
read -r sw sh < <(xdpyinfo | awk '/dimensions:/ { split($2, d, "x"); print d[1], d[2] }')

[ "$("$probe" compositing)" = yes ] || die "no compositor seen"

primary() { "$probe" monitors | awk '$(NF-1) == 1'; }
full="0 0 $sw $sh | 0 0 $sw $sh | 1 1.00"
[ "$(primary)" = "$full" ] || die "primary monitor: $(primary), not $full"
"$probe" dock 48 & dock=$!
pids+=($dock)
want="0 0 $sw $sh | 0 0 $sw $((sh - 48)) | 1 1.00"
for _ in $(seq 50); do [ "$(primary)" = "$want" ] && break; sleep 0.1; done
[ "$(primary)" = "$want" ] || die "with a 48 px dock: $(primary), not $want"
kill "$dock"
for _ in $(seq 50); do [ "$(primary)" = "$full" ] && break; sleep 0.1; done
[ "$(primary)" = "$full" ] || die "the dock's strip stayed: $(primary)"
echo "desktop queries: work areas follow a dock's strut"

# Buttons as pressed (physical) and the primary one, plain and swapped.
xdotool mousemove 123 456
sleep 0.2
[ "$("$probe" pointer)" = "123 456 0 0 0" ] || die "pointer: $("$probe" pointer)"
press() { xdotool mousedown "$1"; sleep 0.1; got=$("$probe" pointer); xdotool mouseup "$1"; sleep 0.1; echo "$got"; }
[ "$(press 1)" = "123 456 1 0 1" ] || die "left press: $(press 1)"
[ "$(press 3)" = "123 456 0 1 0" ] || die "right press: $(press 3)"
"$probe" map 3 2 1
[ "$(press 1)" = "123 456 1 0 0" ] || die "left press, swapped: $(press 1)"
[ "$(press 3)" = "123 456 0 1 1" ] || die "right press, swapped: $(press 3)"
"$probe" map 1 2 3
echo "desktop queries: pointer and buttons, with the buttons swapped too"

export HOME="$work"
xterm -geometry 60x20+300+300 -title probe-term & term=$!
pids+=($term)
w=$(find_named '^probe-term$') || { echo "desktop queries: no window probe-term" >&2; exit 1; }
xdotool windowactivate --sync "$w"
sleep 0.3
[ "$("$probe" active)" = "$w $term" ] || die "active: $("$probe" active), not $w $term"
echo "desktop queries: the active window and its process"

quiet=$("$probe" steady 3)
[ "$quiet" = "changes 0" ] || die "last input moved without input: $quiet"
# Nor when the loop's work between its pointer and its input readings takes
# a while now and then (a busy main thread).
quiet=$("$probe" steady 3 150)
[ "$quiet" = "changes 0" ] || die "last input moved without input, the readings 150 ms apart: $quiet"
"$probe" steady 3 >"$work/typed" &
sleep 1
xdotool key --window "$w" a
sleep 0.5
xdotool key --window "$w" b
wait $!
case "$(cat "$work/typed")" in "changes 0") die "key presses did not move the last input" ;; esac
echo "desktop queries: the last input stays put without input and moves with key presses"
