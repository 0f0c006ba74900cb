#!/usr/bin/env bash
# Jolter on the real stage under Xvfb + openbox + xcompmgr: an xterm stands
# on the floor, he runs up its side, jumps over the corner and stands on its
# top. A screenshot sequence of the run goes to <artifacts>; look at it.
#
#   tests/stage/e2e/jolter-wall.sh <bramble binary> <artifacts dir> [display number]
# The run has a network namespace of its own (isolated.sh).
set -eu
HERE=$(cd "$(dirname "$0")" && pwd)
. "$HERE/../../e2e/common.sh"
isolate "$@"
BIN=$(realpath "$1")
OUT=$(realpath -m "$2")
mkdir -p "$OUT"
rm -f "$OUT"/wall-*.png
WORK=$(mktemp -d)
pids=()
cleanup() { teardown "$WORK"; }
trap cleanup EXIT
trap 'exit 1' INT TERM

new_display "${3:-90}" 1920x1080x24
xdpyinfo >/dev/null 2>&1 || { echo "FAIL no X display $DISPLAY"; exit 1; }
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
shot() { import -window root "$OUT/$1.png"; }

wait_log "hero-jolter: .* started: screen" 30 || fail "Jolter did not start"
# An xterm whose bottom is on the floor: a side he can run up.
xterm -geometry 70x22+700+0 -title bramble-e2e-wall >/dev/null 2>&1 & pids+=($!)
sleep 1
TERM_ID=$(xdotool search --name bramble-e2e-wall | head -1)
eval "$(xdotool getwindowgeometry --shell "$TERM_ID")"
xdotool windowmove "$TERM_ID" 700 $((1080 - HEIGHT))
sleep 1
eval "$(xdotool getwindowgeometry --shell "$TERM_ID")"
echo "xterm $TERM_ID at $X,$Y size ${WIDTH}x$HEIGHT"

# His ways up alternate: a wall run comes within his first two.
# He goes to his home seat first (two to five minutes), then lives a trip of
# his own life, where the wall run comes.
wait_log "hero-jolter: .* climb: anticipate" 720 || fail "Jolter did not run up the xterm"
grep "hero-jolter: .* climb: .* window $TERM_ID" "$LOG" | head -1 | sed 's/^/  /'
for i in $(seq -w 1 14); do shot "wall-$i"; sleep 0.15; done
wait_log "hero-jolter: .* climb: on top of window $TERM_ID" 15 || fail "Jolter did not reach the xterm's top"
sleep 1
shot wall-on-top
# Only what stands above the xterm's top counts: another companion on the
# floor may show the same yellow.
L=$((X > 200 ? X - 200 : 0))
convert "$OUT/wall-on-top.png" -crop "$((WIDTH + 400))x$Y+$L+0" +repage "$OUT/wall-on-top-above.png"
P=$(node "$HERE/find.mjs" "$OUT/wall-on-top-above.png" | grep "^j ")
echo "Jolter $P"
# His hair stands about a height above the top edge (Y is the xterm's frame top).
BOT=$(echo "$P" | sed -n 's/.* bottom \([0-9]*\) .*/\1/p')
[ -n "$BOT" ] && [ "$BOT" -lt "$Y" ] && [ "$BOT" -gt $((Y - 160)) ] || fail "Jolter is not standing on the xterm's top ($P, top $Y)"
echo "PASS Jolter ran up the xterm and stands on its top"
cp "$LOG" "$OUT/stage.log"
