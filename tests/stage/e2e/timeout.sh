#!/usr/bin/env bash
# TimeOut on the real stage under Xvfb + openbox + xcompmgr, switched as a
# user does it: a right press on Jolter opens his pet menu, then More,
# TimeOut and "Until I stop". Jolter and Corvan then sit on an xterm's top;
# switched Off the same way, each goes to a home seat of his own. The menu's
# items are found by the places the stage logs for them. Screenshots of each
# step go to <artifacts>; look at them.
#
#   tests/stage/e2e/timeout.sh <bramble binary> <artifacts dir> [display number]
# The display is the first free number from the one given (90) on. The run
# has a network namespace of its own (isolated.sh).
set -eu
HERE=$(cd "$(dirname "$0")" && pwd)
. "$HERE/stage-run.sh"
rm -f "$OUT"/*.png "$OUT/stage.log"

nobody() { if grep -q "model not loaded" "$LOG" 2>/dev/null; then echo " (no model: a build without assets?)"; fi; }
wait_log "hero-jolter: .* started: screen" 30 || fail "Jolter did not start$(nobody)"
wait_log "hero-corvan: .* started: screen" 30 || fail "Corvan did not start$(nobody)"

# A wide xterm, light with grey text, so nothing of it reads as Corvan's
# dark cloak or Jolter's yellow.
xterm -bg '#f4f1ea' -fg '#9a968e' -cr '#9a968e' -geometry 120x16+360+620 -title bramble-e2e-term >/dev/null 2>&1 & pids+=($!)
TERM_ID=$(find_named bramble-e2e-term) || fail "no xterm"
sleep 2
eval "$(xdotool getwindowgeometry --shell "$TERM_ID")"
# Its frame's top, where the companions stand (the title bar above the client).
ext=$(xprop -id "$TERM_ID" _NET_FRAME_EXTENTS 2>/dev/null | sed -n 's/.*= *[0-9]*, *[0-9]*, *\([0-9]*\),.*/\1/p')
TOP=$((Y - ${ext:-0}))
shot desk

# The latest logged places of one view of a companion's menu; "label x,y"
# (page points, y up) comes back as "x y" on the screen.
place() { # id view label
  grep -a "stage: menu $1 $2: " "$LOG" | tail -1 | sed "s/^.*stage: menu $1 $2: //" | tr ';' '\n' | sed 's/^ *//' |
    awk -v want="$3" -v h=1080 '{ p = $NF; $NF = ""; sub(/ +$/, ""); if ($0 == want) { split(p, a, ","); print a[1], h - a[2]; exit } }'
}
views() { grep -ac "stage: menu $1 $2: " "$LOG" || true; }
# Picks an item of a view that shows next; waits for that view's line.
pick() { # id view label next-view
  local had p
  had=$(views "$1" "$4")
  p=$(place "$1" "$2" "$3") || true
  [ -n "$p" ] || fail "no \"$3\" in $1's $2 menu: $(grep -a "stage: menu $1 $2: " "$LOG" | tail -1)"
  # shellcheck disable=SC2086
  xdotool mousemove $p; sleep 0.3; xdotool click 1
  [ "$4" = none ] && return 0
  # The new view fades in once drawn.
  for _ in $(seq 20); do [ "$(views "$1" "$4")" -gt "$had" ] && { sleep 1.5; return 0; }; sleep 0.25; done
  fail "\"$3\" did not show $1's $4 menu"
}
# A right press on Jolter, wherever he goes (press.mjs follows him), until
# his menu opens.
menu() { # shot
  local opens
  for try in $(seq 1 12); do
    jiggle "$try"
    opens=$(grep -ac "stage: menu hero-jolter open" "$LOG" || true)
    node "$HERE/press.mjs" 15 3 >/dev/null || continue
    sleep 0.6
    xdotool mouseup 3
    if [ "$(grep -ac "stage: menu hero-jolter open" "$LOG" || true)" -gt "$opens" ]; then
      sleep 1.5; shot "$1"; return 0
    fi
    xdotool key Escape; sleep 1
  done
  fail "no right press opened Jolter's menu"
}
# Both on the xterm's top in the picture: the lowest pixel of each within a
# few points of the frame's top (a boot may overlap its edge).
on_top() { # shot
  local j c jb cb
  j=$(node "$HERE/find.mjs" "$OUT/$1.png" | grep "^j ") || true
  c=$(node "$HERE/find.mjs" "$OUT/$1.png" | grep "^c ") || true
  jb=$(echo "$j" | sed -n 's/.* bottom \([0-9]*\) .*/\1/p')
  cb=$(echo "$c" | sed -n 's/.* bottom \([0-9]*\) .*/\1/p')
  [ -n "$jb" ] && [ -n "$cb" ] && [ $((TOP - jb)) -ge -8 ] && [ $((TOP - jb)) -le 30 ] && [ $((TOP - cb)) -ge -8 ] && [ $((TOP - cb)) -le 30 ] &&
    echo "Jolter $j; Corvan $c; the xterm's top at $TOP"
}

menu menu-main
pick hero-jolter main More more
shot menu-more
pick hero-jolter more TimeOut timeout
shot menu-timeout
pick hero-jolter timeout "Until I stop" none
wait_log "stage: chill on" 10 || fail "TimeOut did not come on"
echo "PASS TimeOut switched on from Jolter's pet menu"

sat=""
for i in $(seq 1 60); do
  jiggle "$i"
  # One already up there may sit down where he stands (his seat).
  shot timeout-on
  sat=$(on_top timeout-on) && break
  sleep 1
done
[ -n "$sat" ] || fail "Jolter and Corvan are not both on the xterm's top under TimeOut (see timeout-on.png)"
echo "PASS both sit on the xterm's top: $sat"
sleep 5
shot timeout-held
held=$(on_top timeout-held) || fail "they did not stay on their seats (see timeout-held.png)"
echo "PASS still there 5 s later: $held"
# Pipa takes her seat too: a window top by her own flight, or her branch.
pipa=$(grep -ao "bluebird: .* bird: chill, \(flying to window [0-9]* at [0-9]*\|sitting on the branch\)" "$LOG" | tail -1) || true
[ -n "$pipa" ] || fail "Pipa took no TimeOut seat"
echo "PASS Pipa's seat: ${pipa##*bird: }"

menu menu-main-2
pick hero-jolter main More more
pick hero-jolter more "TimeOut: on" timeout
shot menu-timeout-2
pick hero-jolter timeout Off none
wait_log "stage: chill off" 10 || fail "TimeOut did not go off"
echo "PASS TimeOut switched off from the pet menu"

# Off, each lives his own life, then goes to a home seat of his own after a
# first trip of 20 to 90 s (one whose home came already goes at once): only
# what came after Off was picked counts. The stage tells the pages before it
# logs the switch.
OFF=$(grep -an "stage: menu hero-jolter timeout: .*; Off " "$LOG" | tail -1 | cut -d: -f1)
after_off() { # pattern seconds
  n=0
  while [ $n -lt $(($2 * 2)) ]; do
    jiggle $n
    tail -n "+$OFF" "$LOG" | grep -aq -- "$1" && return 0
    sleep 0.5; n=$((n + 1))
  done
  return 1
}
after_off "hero-jolter: .* home: seat on window" 150 || fail "Jolter got no home seat after TimeOut"
after_off "hero-corvan: .* home: seat on window" 150 || fail "Corvan got no home seat after TimeOut"
sleep 8
shot homes
tail -n "+$OFF" "$LOG" | grep -a "stage: home \|home: seat on window" | sed 's/^/  /'
echo "PASS off, each goes to a home seat"
cp "$LOG" "$OUT/stage.log"
