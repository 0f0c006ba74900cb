#!/usr/bin/env bash
# Corvan on the real stage under Xvfb + openbox + xcompmgr: on a dark
# wallpaper he Shadow-Steps onto an xterm's top by himself; on a light one,
# with the xterm moved away under him, he steps out of the fall back to the
# floor. Screenshots of each step's doorway frames go to <artifacts>
# (dark-step-*.png, light-step-*.png); look at them.
#
#   tests/stage/e2e/corvan.sh <bramble binary> <artifacts dir> [display number]
set -eu
HERE=$(cd "$(dirname "$0")" && pwd)
. "$HERE/../../e2e/common.sh"
isolate "$@"
BIN=$(realpath "$1")
OUT=$(realpath -m "$2")
mkdir -p "$OUT"
WORK=$(mktemp -d)
pids=()
cleanup() { teardown "$WORK"; }
trap cleanup EXIT
trap 'exit 1' INT TERM

new_display "${3:-90}" 1920x1080x24
xdpyinfo >/dev/null 2>&1 || { echo "FAIL no X display $DISPLAY"; exit 1; }
# A wallpaper: a full-screen window of one colour under every other (the
# compositor paints no root colour of its own).
# It stops short of the right edge: a window that fills the screen edge to edge
# starts the stage's quiet, and the quiet keeps one companion (Pipa) and sends
# the others out.
wallpaper() { # name colour
  xterm -T "wallpaper-$1" -bg "$2" -fullscreen -e sleep 100000 >/dev/null 2>&1 & pids+=($!)
  for _ in $(seq 50); do wmctrl -r "wallpaper-$1" -b add,below 2>/dev/null && break; sleep 0.1; done
  sleep 0.5
  wmctrl -r "wallpaper-$1" -b remove,fullscreen
  sleep 0.5
  wmctrl -r "wallpaper-$1" -e 0,0,0,1900,1080
}
# Both made now, the dark one over the light; closing it shows the light one.
wallpaper light '#ebe7de'
wallpaper dark '#1d1b24'
export HOME="$WORK"
in_home "$WORK"
start_group "${run_env[@]}" "$BIN" >"$OUT/program.log" 2>&1
LOG="$WORK/data/com.bramble.app/logs/stage.log"

jiggle() { xdotool mousemove $((100 + $1 % 7)) 100; }
fail() { echo "FAIL $1"; [ -f "$LOG" ] && cp "$LOG" "$OUT/stage.log"; exit 1; }
wait_log() { # pattern seconds
  n=0
  while [ $n -lt $(($2 * 2)) ]; do
    jiggle $n
    if [ -f "$LOG" ] && grep -q -- "$1" "$LOG"; then return 0; fi
    sleep 0.5; n=$((n + 1))
  done
  return 1
}
# A burst of screenshots across a step's 1.5 s.
burst() { for i in 01 02 03 04 05 06 07 08 09 10 11 12; do import -window root "$OUT/$1-$i.png"; sleep 0.05; done; }
where() { node "$HERE/find.mjs" "$OUT/$1.png" | grep "^c "; }

wait_log "hero-corvan: .* started: screen" 30 || fail "Corvan did not start"
grep -q "hero-corvan: .* model height" "$LOG" && fail "Corvan's model has no height"
xterm -bg '#f4f1ea' -fg black -geometry 80x20+500+650 -title bramble-e2e-term >/dev/null 2>&1 & pids+=($!)
sleep 1
TERM_ID=$(xdotool search --name bramble-e2e-term | head -1)

wait_log "hero-corvan: .* step up (door.*): to window $TERM_ID" 150 || fail "Corvan did not step onto the xterm"
burst dark-step
wait_log "hero-corvan: .* step: refused\|hero-corvan: .* perch: window $TERM_ID" 20 || true
sleep 2
import -window root "$OUT/dark-on-top.png"
grep "hero-corvan: .* step up (door.*): to window $TERM_ID" "$LOG" | head -1
echo "PASS Corvan Shadow-Stepped onto the xterm's top"

wmctrl -c wallpaper-dark || true
sleep 1
# The xterm jumps away under him: he steps out of the fall.
xdotool windowmove "$TERM_ID" 1300 120
wait_log "hero-corvan: .* step down (door): to the floor .*\(out of a fall\|command\|travel\)" 20 || fail "Corvan did not step down to the floor"
burst light-step
sleep 2
import -window root "$OUT/light-floor.png"
C=$(where light-floor) || true
case "$C" in *bottom\ 10[67]?*) echo "PASS Corvan back on the floor: $C";; *) fail "Corvan not on the floor: $C";; esac
# His page's own error lines ("hero-corvan: <time> error ..."), not the
# error counts of his perch lines.
if grep -q "hero-corvan: [0-9.]* error" "$LOG"; then grep "hero-corvan: [0-9.]* error" "$LOG" | head -5; fail "Corvan's page logged errors"; fi
echo "PASS no errors on Corvan's page"
cp "$LOG" "$OUT/stage.log"
