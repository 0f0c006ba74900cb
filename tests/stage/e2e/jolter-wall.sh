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
. "$HERE/../../e2e/common.sh"
isolate "$@"
BIN=$(realpath "$1")
OUT=$(realpath -m "$2")
mkdir -p "$OUT"
rm -f "$OUT"/wall-*.png
WORK=$(mktemp -d)
pids=()
cleanup() { [ ! -f "$WORK/log" ] || cp "$WORK/log" "$OUT/program.log"; teardown "$WORK"; }
trap cleanup EXIT
trap 'exit 1' INT TERM

new_display "${3:-90}" 1920x1080x24
xdpyinfo >/dev/null 2>&1 || { echo "FAIL no X display $DISPLAY"; exit 1; }
export HOME="$WORK"
# Beside a tray, so the others can be put away the way a user does it.
start_beside_tray "$BIN" "$WORK" || { echo "FAIL no tray icon"; exit 1; }
ICON_X=$((X + WIDTH / 2)) ICON_Y=$((Y + HEIGHT / 2))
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
# The tray menu lists Hide, the bar, then one submenu per companion in roster
# order; a submenu's last item puts its companion away.
put_away() { # id name
  local row
  row=$(node -e 'const r = require(process.argv[1]).roster; console.log(r.findIndex((p) => p.id === process.argv[2]) + 3)' \
    "$HERE/../../../src/roster.json" "$1")
  [ "$row" -ge 3 ] || fail "$1 is not in the roster"
  xdotool mousemove "$ICON_X" "$ICON_Y" click 1; sleep 1
  for _ in $(seq "$row"); do xdotool key Down; sleep 0.1; done
  xdotool key Right; sleep 0.4; xdotool key Up; sleep 0.2; xdotool key Return
  wait_log "stage: $1 frame removed" 10 || fail "the tray's \"Put $2 away\" did not put $2 away"
}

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
