#!/usr/bin/env bash
# Toffee on the real stage under Xvfb + openbox + xcompmgr: she stands on the
# floor, leaps onto an xterm's top by herself and jumps down when the xterm
# closes under her. Screenshots of each step go to <artifacts>; look at them.
#
#   tests/stage/e2e/toffee.sh <bramble binary> <artifacts dir> [display number]
# The display is the first free number from the one given (90) on. The run
# has a network namespace of its own (isolated.sh).
set -eu
HERE=$(cd "$(dirname "$0")" && pwd)
. "$HERE/stage-run.sh"
# Where her coat is in a screenshot (orange, toffee-find.mjs).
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
case "$T" in *bottom\ 10[67]?*) echo "PASS Toffee on the floor: $T";; *) fail "Toffee not on the floor: $T";; esac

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
case "$T" in *bottom\ 10[67]?*) echo "PASS Toffee jumped down when the xterm closed: $T";; *) fail "Toffee not back on the floor: $T";; esac
cp "$LOG" "$OUT/stage.log"
