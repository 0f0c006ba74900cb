#!/usr/bin/env bash
# Jolter on the real stage under Xvfb + openbox + xcompmgr, the others put
# away from the tray: an xterm too tall for his jump stands on the floor, he
# runs up its side, jumps over the corner and stands on its top. A screenshot
# sequence of the run goes to <artifacts>; look at it.
#
#   tests/stage/e2e/jolter-wall.sh <bramble binary> <artifacts dir> [display number]
# The run has a network namespace of its own (isolated.sh).
set -eu
HERE=$(cd "$(dirname "$0")" && pwd)
STAGE_TRAY=1
. "$HERE/stage-run.sh"
rm -f "$OUT"/wall-*.png

# Only Jolter out: nobody to chase him, call him home or share the floor.
wait_log "stage: hero-corvan frame added" 30 || fail "the stage added no frames"
put_away bluebird Pipa
put_away cat-toffee Toffee
put_away hero-corvan Corvan
wait_log "hero-jolter: .* started: screen" 30 || fail "Jolter did not start"
# An xterm whose bottom is on the floor and whose top is beyond his jump: a
# side he can run up, and his only way up.
xterm -geometry 70x68+700+0 -title bramble-e2e-wall >/dev/null 2>&1 & pids+=($!)
sleep 1
TERM_ID=$(xdotool search --name bramble-e2e-wall | head -1)
eval "$(xdotool getwindowgeometry --shell "$TERM_ID")"
xdotool windowmove "$TERM_ID" 700 $((1080 - HEIGHT))
sleep 1
eval "$(xdotool getwindowgeometry --shell "$TERM_ID")"
echo "xterm $TERM_ID at $X,$Y size ${WIDTH}x$HEIGHT"

# His first trip of his own life begins on the floor, and its first way up
# is the wall run.
wait_log "hero-jolter: .* climb: anticipate" 120 || fail "Jolter did not run up the xterm"
grep "hero-jolter: .* up: .* window $TERM_ID\|hero-jolter: .* climb: .* window $TERM_ID" "$LOG" | head -2 | sed 's/^/  /'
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
