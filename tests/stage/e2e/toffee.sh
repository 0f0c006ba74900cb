#!/usr/bin/env bash
# Toffee on the real stage under Xvfb + openbox + xcompmgr: she stands on the
# floor, leaps onto an xterm's top by herself and jumps down when the xterm
# closes under her; a press held still on her picks her up, a throw lets her
# fall and right herself; her menu's Feed brings her bowl and she eats.
# Screenshots of each step go to <artifacts>; look at them.
#
#   tests/stage/e2e/toffee.sh <bramble binary> <artifacts dir> [display number]
# The display is the first free number from the one given (90) on. The run
# has a network namespace of its own (isolated.sh).
set -eu
HERE=$(cd "$(dirname "$0")" && pwd)
. "$HERE/stage-run.sh"
# Where her coat is in a screenshot (its orange, toffee-find.mjs; the tuxedo's
# white socks are not counted, so her feet read a little higher).
where() { node "$HERE/toffee-find.mjs" "$OUT/$1.png" | grep "^t "; }

nobody() { if grep -q "cat-toffee: .*model not loaded" "$LOG" 2>/dev/null; then echo " (no model: a build without assets?)"; fi; }
wait_log "cat-toffee: .* started: screen" 30 || fail "Toffee did not start$(nobody)"
# The first paint under a software-rendered display can take seconds when
# the machine is busy.
for _ in 1 2 3 4 5 6 7 8; do
  sleep 1.5
  shot floor
  T=$(where floor) || true
  case "$T" in *bottom*) break ;; esac
done
case "$T" in *bottom\ 10[4-7]?*) echo "PASS Toffee on the floor: $T";; *) fail "Toffee not on the floor: $T";; esac

xterm -geometry 80x20+700+650 -title bramble-e2e-term >/dev/null 2>&1 & XT=$!
pids+=($XT)
sleep 1
TERM_ID=$(xdotool search --name bramble-e2e-term | head -1)
wait_log "cat-toffee: .* \(leap: landed on\|catch: pulled over onto\) window $TERM_ID" 90 || fail "Toffee did not get onto the xterm"
sleep 1.5
shot on-window
T=$(where on-window) || true
# the xterm's top is 650 px down (its frame a little higher)
case "$T" in *bottom\ 6[0-5]?*) echo "PASS Toffee on the xterm's top: $T";; *) fail "Toffee not on the xterm's top: $T";; esac

kill "$XT"
wait_log "cat-toffee: .* fall: the window closed" 10 || fail "Toffee did not notice the xterm closing"
sleep 0.25
shot jumping
wait_log "cat-toffee: .* jump: landed on the floor" 10 || fail "Toffee did not land"
sleep 1
shot landed
T=$(where landed) || true
case "$T" in *bottom\ 10[4-7]?*) echo "PASS Toffee jumped down when the xterm closed: $T";; *) fail "Toffee not back on the floor: $T";; esac

# A press held still on her coat picks her up; the pointer is not moved
# meanwhile (wait_log would jiggle it), so the log is read plainly.
seen() { # pattern seconds
  for _ in $(seq $(($2 * 5))); do grep -q -- "$1" "$LOG" && return 0; sleep 0.2; done
  return 1
}
centre() { where "$1" | awk '{print $2, $3}'; }
picked=no
for try in 1 2 3 4 5 6 7 8; do
  shot before-press
  read -r PX PY <<<"$(centre before-press)" || true
  [ -n "${PX:-}" ] || { sleep 1; continue; }
  # Walking, she is gone from that spot by the time the press comes: only a
  # cat standing still is pressed.
  shot before-press-2
  read -r QX QY <<<"$(centre before-press-2)" || true
  { [ -n "${QX:-}" ] && [ $((QX - PX)) -le 12 ] && [ $((PX - QX)) -le 12 ]; } || { sleep 1; continue; }
  PX=$QX PY=$QY
  had=$(grep -c "pick up: held still" "$LOG" || true)
  xdotool mousemove "$PX" "$PY" mousedown 1
  sleep 0.8
  if [ "$(grep -c "pick up: held still" "$LOG" || true)" -gt "$had" ]; then picked=yes; break; fi
  xdotool mouseup 1; sleep 1.5
done
[ $picked = yes ] || fail "a press held still on Toffee did not pick her up"
for k in $(seq 1 15); do xdotool mousemove $((PX + 8 * k)) $((PY - 20 * k)); sleep 0.04; done
sleep 0.8
shot held
T=$(where held) || true
# the hand is 300 px up: her coat's top well over where it stood (near 990)
TOP=$(echo "$T" | awk '{print $5}')
[ -n "$TOP" ] && [ "$TOP" -lt 850 ] 2>/dev/null || fail "Toffee not up in the hand: $T"
echo "PASS Toffee picked up by a press held still and held up: $T"
# the throw: a quick move sideways and let go
for k in $(seq 1 6); do xdotool mousemove $((PX + 120 + 30 * k)) $((PY - 300)); sleep 0.02; done
xdotool mouseup 1
seen "pick up: dropped from" 5 || fail "Toffee was not let go"
sleep 0.15
shot falling
seen "pick up: landed on the floor" 10 || fail "Toffee did not land after the throw"
seen "pick up: shook off" 5 || fail "Toffee did not shake off the fall"
sleep 1
shot thrown
T=$(where thrown) || true
case "$T" in *bottom\ 10[4-7]?*) echo "PASS Toffee thrown, fell and righted herself on the floor: $T";; *) fail "Toffee not back on her feet on the floor: $T";; esac

# Her menu's first icon is Feed: a right press on her opens the menu's
# capsule over her.
fed=no
# She walks now and then, the capsule with her: the press waits for her to
# stand, sit or lie. A press on her while her menu is open closes it.
calm() {
  for _ in $(seq 40); do
    case "$(grep "cat-toffee: .* clip " "$LOG" | tail -1)" in *Walk_*|*Trot_*) sleep 0.25 ;; *) return 0 ;; esac
  done
}
menu_line() { grep "stage: menu cat-toffee" "$LOG" | tail -1; }
for try in 1 2 3 4 5 6 7 8; do
  xdotool mousemove 300 300
  calm
  shot before-menu
  read -r PX PY <<<"$(centre before-menu)" || true
  TOP=$(where before-menu | awk '{print $5}')
  [ -n "${PX:-}" ] || continue
  # the stage takes presses where a pet is once the pointer has rested there
  xdotool mousemove "$PX" "$PY"; sleep 0.6; xdotool click 3
  sleep 0.5
  case "$(menu_line)" in *"not open"*) xdotool click 3; sleep 0.5 ;; esac
  # the capsule can take a moment to show under a software-rendered display
  MY1=
  for _ in 1 2 3 4; do
    shot menu-$try
    read -r _ MX0 MY0 MX1 MY1 <<<"$(node "$HERE/toffee-menu.mjs" "$OUT/menu-$try.png" $((PX - 400)) $((PX + 400)) $((TOP - 200)) $((TOP + 10)))" || true
    [ "${MX0:-none}" = none ] || break
    MY1=; sleep 0.4
  done
  if [ -n "${MY1:-}" ] && [ "$MY1" -gt 0 ] 2>/dev/null; then
    xdotool mousemove $((MX0 + 14)) $(((MY0 + MY1) / 2)); sleep 0.3; xdotool click 1
    if seen "feed: food bowl" 3; then fed=yes; break; fi
    echo "try $try: the capsule over $MX0..$MX1 x $MY0..$MY1, Feed missed"
  fi
  xdotool key Escape; sleep 1
done
[ $fed = yes ] || fail "the menu's Feed did not reach Toffee"
seen "bowl: shown, food" 20 || fail "no bowl came"
# her own clip line: the bird has an eating clip of her own
seen "cat-toffee: .* clip Eating " 20 || fail "Toffee did not eat"
sleep 2
shot eating
BX=$(grep "bowl: spot" "$LOG" | tail -1 | sed 's/.*bowl: spot \([0-9]*\).*/\1/')
B=$(node "$HERE/toffee-bowl.mjs" "$OUT/eating.png" "$BX" 1030 | awk '{print $2}')
[ "$B" -gt 300 ] || fail "no red bowl on the screen by her while she eats ($B red pixels near x $BX)"
echo "PASS Toffee eats from her bowl ($B red pixels by x $BX)"
seen "feed: done, bowl cleared" 40 || fail "the meal did not end"
sleep 0.5
shot after-meal
A=$(node "$HERE/toffee-bowl.mjs" "$OUT/after-meal.png" "$BX" 1030 | awk '{print $2}')
# the other pets' red bits may pass by
[ "$A" -lt $((B / 3)) ] || fail "the bowl is still on the screen after the meal ($A red pixels, $B while she ate)"
echo "PASS the bowl cleared after the meal"
cp "$LOG" "$OUT/stage.log"
