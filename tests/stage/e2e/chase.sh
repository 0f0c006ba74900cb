#!/usr/bin/env bash
# A chase on the real stage under Xvfb + openbox + xcompmgr, started as a
# user starts one: a right press on Jolter opens his pet menu, then More and
# "Play together". Playtime calls everyone in and starts its chases one
# after another; the first one Jolter or Corvan is in is followed to its
# end: each hero in it takes the invite ("the chase: ready"), drops it once
# when the stage ends it, and the stage closes it. Screenshots of the desk
# through that chase go to <artifacts>; look at them.
#
#   tests/stage/e2e/chase.sh <bramble binary> <artifacts dir> [display number]
# The display is the first free number from the one given (90) on. The run
# has a network namespace of its own (isolated.sh).
set -eu
HERE=$(cd "$(dirname "$0")" && pwd)
. "$HERE/stage-run.sh"
. "$HERE/pet-menu.sh"
rm -f "$OUT"/*.png "$OUT/stage.log"

nobody() { if grep -q "model not loaded" "$LOG" 2>/dev/null; then echo " (no model: a build without assets?)"; fi; }
wait_log "hero-jolter: .* started: screen" 30 || fail "Jolter did not start$(nobody)"
wait_log "hero-corvan: .* started: screen" 30 || fail "Corvan did not start$(nobody)"

# Two xterms low enough to get onto from the floor: a top to wait on and
# another to run to. Light with grey text, so nothing of them reads as
# Corvan's dark cloak or Jolter's yellow.
xterm -bg '#f4f1ea' -fg '#9a968e' -geometry 70x14+160+640 -title bramble-e2e-left >/dev/null 2>&1 & pids+=($!)
xterm -bg '#f4f1ea' -fg '#9a968e' -geometry 70x14+1120+560 -title bramble-e2e-right >/dev/null 2>&1 & pids+=($!)
find_named bramble-e2e-left >/dev/null || fail "no left xterm"
find_named bramble-e2e-right >/dev/null || fail "no right xterm"
sleep 2
shot desk

menu menu-main
pick hero-jolter main More more
shot menu-more
pick hero-jolter more "Play together" none
wait_log "stage: playtime sequence begins" 10 || fail "Playtime did not begin from Jolter's pet menu"
echo "PASS Playtime started from Jolter's pet menu"

# A chase's start line: "stage: chase <id> <chaser> after <runner>[ for <object>]".
STARTS='^stage: chase [0-9]+ [a-z-]+ after [a-z-]+( for [a-z-]+)?$'
first=""
for _ in $(seq 1 180); do
  jiggle "$_"
  first=$(grep -aE "$STARTS" "$LOG" | grep -a "hero-" | head -1) && [ -n "$first" ] && break
  sleep 0.5
done
[ -n "$first" ] || fail "no chase with Jolter or Corvan in Playtime's first 90 s: $(grep -aE "$STARTS" "$LOG" | tr '\n' ';')"
ID=$(echo "$first" | cut -d' ' -f3)
# The heroes of that chase, by their ids.
HEROES=$(echo "$first" | grep -o 'hero-[a-z]*' | sort -u)
START=$(grep -an "^$first\$" "$LOG" | head -1 | cut -d: -f1)
echo "PASS $first"

# A picture every 1.5 s through the chase, until the stage closes it (a
# steal has the longest cap, 50 s, and then 4 s to say done).
n=0
closed=""
while [ $n -lt 45 ]; do
  jiggle "$n"
  n=$((n + 1))
  shot "$(printf 'chase-%02d' "$n")"
  closed=$(tail -n "+$START" "$LOG" | grep -a "^stage: chase $ID closed (" | head -1) && [ -n "$closed" ] && break
  sleep 1.5
done
[ -n "$closed" ] || fail "chase $ID did not close: $(tail -n "+$START" "$LOG" | grep -a "chase" | tail -5 | tr '\n' ';')"
echo "PASS $closed"

# Each hero in it took the invite and answered its end once (every drop
# posts done or failed).
sleep 1
for h in $HEROES; do
  mine=$(tail -n "+$START" "$LOG" | grep -a "^$h: ")
  echo "$mine" | grep -q " task: the chase: ready" || fail "$h did not take chase $ID's invite: $(echo "$mine" | grep -a "chase" | head -3 | tr '\n' ';')"
  drops=$(echo "$mine" | grep -c " chase $ID: dropped (" || true)
  [ "$drops" = 1 ] || fail "$h dropped chase $ID $drops times: $(echo "$mine" | grep -a "chase $ID" | tr '\n' ';')"
  echo "PASS $h: $(echo "$mine" | grep -a " task: the chase: ready" | head -1 | sed 's/^[^ ]* [^ ]* //'); $(echo "$mine" | grep -a " chase $ID: dropped (" | sed 's/^[^ ]* [^ ]* //')"
done
if grep -qa "hero-corvan: [0-9.]* error\|hero-jolter: [0-9.]* error" "$LOG"; then grep -a " error" "$LOG" | head -5; fail "a page logged errors"; fi
tail -n "+$START" "$LOG" | grep -a "chase\|playtime" | sed 's/^/  /' | head -40
cp "$LOG" "$OUT/stage.log"
