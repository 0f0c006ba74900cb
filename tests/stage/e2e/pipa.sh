#!/usr/bin/env bash
# Pipa on the real stage under Xvfb + openbox + xcompmgr: she flies in to her
# branch at the screen's edge, visits an xterm's top by herself and flies
# home when it closes under her (pipa-colours.sh shows her colourings).
# Screenshots of each step go to <artifacts>; look at them.
#
#   tests/stage/e2e/pipa.sh <bramble binary> <artifacts dir> [display number]
# The display is the first free number from the one given (90) on. The run
# has a network namespace of its own (isolated.sh).
set -eu
HERE=$(cd "$(dirname "$0")" && pwd)
. "$HERE/stage-run.sh"
# where <shot> <blue|brown> <x0 y0 x1 y1>: her blue or her branch's bark there.
where() { local s=$1 w=$2; shift 2; node "$HERE/pipa-find.mjs" "$OUT/$s.png" "$w" "$@" | grep "^p \|^br "; }
# Up high on the right, where her branch is.
HIGH="1300 0 1920 700"
# A user at the desk who is not typing: the pointer travels now and then.
jiggle() { xdotool mousemove $((100 + ($1 % 2) * 60)) 100; }

nobody() { if grep -q "bluebird: .*could not load" "$LOG" 2>/dev/null; then echo " (no model: a build without assets?)"; fi; }
wait_log "bluebird: .* started: screen" 30 || fail "Pipa did not start$(nobody)"
wait_log "bluebird: .* flock0: landed on the branch" 30 || fail "Pipa did not land on her branch"
for _ in 1 2 3 4 5 6; do
  sleep 1.5
  shot branch
  P=$(where branch blue $HIGH) || true
  case "$P" in p\ 1[6-9]??\ *) break ;; esac
done
B=$(where branch brown $HIGH) || true
# Her branch grows from the right edge about two thirds up the work area
# (base 0.66 up: about 390 px from the top); she stands on it.
case "$B" in *right\ 1919*) echo "PASS her branch at the right edge: $B";; *) fail "no branch at the right edge: $B";; esac
case "$P" in p\ 1[6-9]??\ [2-4]??\ *) echo "PASS Pipa on her branch: $P";; *) fail "Pipa not on her branch: $P";; esac

# A wide top, so the others on it leave her room.
xterm -geometry 250x20+60+500 -title bramble-e2e-term >/dev/null 2>&1 & XT=$!
pids+=($XT)
sleep 1
TERM_ID=$(xdotool search --name bramble-e2e-term | head -1)
# Her first visit comes 45 to 120 s after her page loads.
wait_log "bluebird: .* bird: landed on window $TERM_ID" 150 || fail "Pipa did not fly to the xterm's top"
sleep 1.5
shot on-window
# Around where she says she landed (the others may stand on the top too),
# above the xterm's blue title bar, which begins 500 px down.
LX=$(grep -o "bird: landed on window $TERM_ID at [0-9]*" "$LOG" | head -1 | awk '{ print $NF }')
P=$(where on-window blue $((LX - 90)) 300 $((LX + 90)) 499) || true
case "$P" in *bottom\ 4[6-9]?\ *) echo "PASS Pipa on the xterm's top: $P";; *) fail "Pipa not on the xterm's top: $P";; esac

kill "$XT"
wait_log "bluebird: .* spook visit 1: the window closed" 10 || fail "Pipa did not notice the xterm closing"
sleep 0.4
shot flying
# Startled, she flies home or to a near perch for a short stay first.
wait_log "bluebird: .* bird: landed on the branch" 45 || fail "Pipa did not fly home"
sleep 1.5
shot home
P=$(where home blue $HIGH) || true
case "$P" in p\ 1[6-9]??\ [2-4]??\ *) echo "PASS Pipa flew home to her branch: $P";; *) fail "Pipa not back on her branch: $P";; esac
cp "$LOG" "$OUT/stage.log"
