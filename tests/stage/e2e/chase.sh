#!/usr/bin/env bash
# A Playtime on the real stage under Xvfb + openbox + xcompmgr, started as a
# user starts one: a right press on Jolter opens his pet menu, then More and
# "Play together". Playtime calls all four in and starts its chases one
# after another; each is followed to its close: each hero in it takes the
# invite ("the chase: ready") and drops it once when the stage ends it, and
# Toffee and Pipa end theirs once too. When its two minutes are over and no
# chase runs, the heroes are given their final pose. Screenshots of the desk
# through those chases and of the final pose go to <artifacts>; look at them.
#
#   tests/stage/e2e/chase.sh <bramble binary> <artifacts dir> [display number]
# The display is the first free number from the one given (90) on. The run
# has a network namespace of its own (isolated.sh).
set -eu
HERE=$(cd "$(dirname "$0")" && pwd)
. "$HERE/stage-run.sh"
. "$HERE/pet-menu.sh"
. "$HERE/pointer-keys.sh"
rm -f "$OUT"/*.png "$OUT/stage.log"

heroes_started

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
BEGAN=$SECONDS
echo "PASS Playtime started from Jolter's pet menu"
AT=$(grep -an "^stage: playtime sequence begins" "$LOG" | head -1 | cut -d: -f1)
# The log from the Playtime's start on.
since() { tail -n "+$AT" "$LOG"; }

# The call-in: every companion out is called by its word; none is skipped
# (the menu's own presses are no keys).
wait_log "^stage: playtime call in: " 5 || fail "no call-in"
since | grep -a "^playtime call: .* skipped" | sed 's/^/  /'
calls=$(since | grep -a "^stage: playtime call in: " | head -1)
[ "$calls" = "stage: playtime call in: 4 pets" ] || fail "not all four called in: $calls"
echo "PASS $calls"
sleep 2
shot call-in

# A chase's start line: "stage: chase <id> <chaser> after <runner>[ for <object>]".
STARTS='^stage: chase [0-9]+ [a-z-]+ after [a-z-]+( for [a-z-]+)?$'
# Toffee's and Pipa's lines that end a chase of theirs: a drop, a drop owed
# until she lands, or an invite she did not take.
ENDS='dropped (\|.*; she lands first\|over, she landed\|declined\|invite refused\|invite timed out'

# Follows one chase from its start line to its close, a picture every 1.5 s
# (a steal has the longest cap, 50 s, and then 4 s to say done); then each
# hero in it must have taken the invite and answered its end once (every
# drop posts done or failed), and Toffee or Pipa ended it once.
follow() { # start line
  local id parties at n=0 closed="" mine drops
  id=$(echo "$1" | cut -d' ' -f3)
  parties=$(echo "$1" | grep -o 'hero-[a-z]*\|cat-toffee\|bluebird' | sort -u)
  at=$(grep -an "^$1\$" "$LOG" | head -1 | cut -d: -f1)
  echo "PASS $1"
  while [ $n -lt 45 ]; do
    jiggle "$n"
    n=$((n + 1))
    shot "$(printf 'chase%d-%02d' "$id" "$n")"
    closed=$(tail -n "+$at" "$LOG" | grep -a "^stage: chase $id closed (" | head -1) && [ -n "$closed" ] && break
    sleep 1.5
  done
  [ -n "$closed" ] || fail "chase $id did not close: $(tail -n "+$at" "$LOG" | grep -a "chase" | tail -5 | tr '\n' ';')"
  echo "PASS $closed"
  sleep 1
  for h in $parties; do
    mine=$(tail -n "+$at" "$LOG" | grep -a "^$h: ")
    case $h in
      hero-*)
        # An invite the stage gave up on (one of them was not ready in time)
        # still gets its end answered once.
        case "$closed" in
          *"(timeout:invite)"*) echo "NOTE $h, chase $id: invite not answered in time: $(echo "$mine" | grep -a "chase\|jump\|up:" | head -3 | sed 's/^[^ ]* [^ ]* //' | tr '\n' ';')" ;;
          *) echo "$mine" | grep -q " task: the chase: ready" || fail "$h did not take chase $id's invite: $(echo "$mine" | grep -a "chase" | head -3 | tr '\n' ';')" ;;
        esac
        drops=$(echo "$mine" | grep -c " chase $id: dropped (" || true)
        [ "$drops" = 1 ] || fail "$h dropped chase $id $drops times: $(echo "$mine" | grep -a "chase $id" | tr '\n' ';')"
        echo "PASS $h: $(echo "$mine" | grep -a " task: the chase: ready" | head -1 | sed 's/^[^ ]* [^ ]* //'); $(echo "$mine" | grep -a " chase $id: dropped (" | sed 's/^[^ ]* [^ ]* //')"
        ;;
      *)
        # In the air at the end, she says it once she has landed.
        for w in $(seq 40); do
          tail -n "+$at" "$LOG" | grep -a "^$h: " | grep -q " chase $id: \($ENDS\)" && break
          jiggle "$w"; sleep 0.5
        done
        mine=$(tail -n "+$at" "$LOG" | grep -a "^$h: ")
        drops=$(echo "$mine" | grep -c " chase $id: \($ENDS\)" || true)
        [ "$drops" = 1 ] || fail "$h ended chase $id $drops times: $(echo "$mine" | grep -a "chase $id" | tr '\n' ';')"
        echo "PASS $h: $(echo "$mine" | grep -a " chase $id: \($ENDS\)" | sed 's/^[^ ]* [^ ]* //')"
        ;;
    esac
  done
}

# Playtime's chases one after another (120 s with four out), each followed
# to its close, until its end line; both heroes must have been in one. The
# pointer moves on every look: one that stands still while the idle clock
# resets reads as a key, and a user typing holds Playtime back.
seen=""
next=1
k=0
end=$((SECONDS + 240))
while [ $SECONDS -lt $end ]; do
  line=$(grep -aE "$STARTS" "$LOG" | sed -n "${next}p")
  if [ -z "$line" ]; then
    since | grep -aq "^stage: playtime sequence ended" && break
    k=$((k + 1)); jiggle "$k"; sleep 0.5; continue
  fi
  next=$((next + 1))
  follow "$line"
  seen="$seen $line"
done
ended=$(since | grep -a "^stage: playtime sequence ended" | head -1)
[ -n "$ended" ] || fail "Playtime did not end in time: $(grep -aE "$STARTS" "$LOG" | tr '\n' ';')"
echo "PASS $ended"
for h in hero-jolter hero-corvan; do
  case "$seen" in *"$h"*) ;; *) fail "no chase with $h in Playtime: $(grep -aE "$STARTS" "$LOG" | tr '\n' ';')" ;; esac
done

# Its final pose, once no chase runs: Jolter sits, Corvan bows.
wait_log "^stage: playtime final pose" 90 || fail "no final pose after Playtime: $(since | grep -a "^stage: .*chase\|playtime" | tail -4 | tr '\n' ';')"
pose=$(since | grep -a "^stage: playtime final pose" | head -1)
echo "$pose" | grep -q "hero-jolter sit" && echo "$pose" | grep -q "hero-corvan bow 5" || fail "not the final pose: $pose"
echo "PASS $pose, $((SECONDS - BEGAN)) s after the Playtime began"
for i in 1 2 3 4 5 6; do jiggle "$i"; shot "$(printf 'final-pose-%d' "$i")"; sleep 1; done
if grep -qa "hero-corvan: [0-9.]* error\|hero-jolter: [0-9.]* error\|cat-toffee: [0-9.]* error\|bluebird: [0-9.]* error" "$LOG"; then grep -a " error" "$LOG" | head -5; fail "a page logged errors"; fi
since | grep -a "^stage: .*chase\|playtime" | sed 's/^/  /' | head -60
cp "$LOG" "$OUT/stage.log"
