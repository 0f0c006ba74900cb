#!/usr/bin/env bash
# A chase on the real stage under Xvfb + openbox + xcompmgr, started as a
# user starts one: a right press on Jolter opens his pet menu, then More and
# "Play together". Playtime calls everyone in and starts its chases one
# after another; the first one Jolter is in and the first one Corvan is in
# are followed to their ends: each hero in it takes the invite ("the chase:
# ready"), drops it once when the stage ends it, and the stage closes it.
# Screenshots of the desk through those chases go to <artifacts>; look at
# them.
#
#   tests/stage/e2e/chase.sh <bramble binary> <artifacts dir> [display number]
# The display is the first free number from the one given (90) on. The run
# has a network namespace of its own (isolated.sh).
set -eu
HERE=$(cd "$(dirname "$0")" && pwd)
. "$HERE/stage-run.sh"
. "$HERE/pet-menu.sh"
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
echo "PASS Playtime started from Jolter's pet menu"

# A chase's start line: "stage: chase <id> <chaser> after <runner>[ for <object>]".
STARTS='^stage: chase [0-9]+ [a-z-]+ after [a-z-]+( for [a-z-]+)?$'

# Follows one chase from its start line to its close, a picture every 1.5 s
# (a steal has the longest cap, 50 s, and then 4 s to say done); then each
# hero in it must have taken the invite and answered its end once (every
# drop posts done or failed).
follow() { # start line
  local id heroes at n=0 closed="" mine drops
  id=$(echo "$1" | cut -d' ' -f3)
  heroes=$(echo "$1" | grep -o 'hero-[a-z]*' | sort -u)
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
  for h in $heroes; do
    mine=$(tail -n "+$at" "$LOG" | grep -a "^$h: ")
    echo "$mine" | grep -q " task: the chase: ready" || fail "$h did not take chase $id's invite: $(echo "$mine" | grep -a "chase" | head -3 | tr '\n' ';')"
    drops=$(echo "$mine" | grep -c " chase $id: dropped (" || true)
    [ "$drops" = 1 ] || fail "$h dropped chase $id $drops times: $(echo "$mine" | grep -a "chase $id" | tr '\n' ';')"
    echo "PASS $h: $(echo "$mine" | grep -a " task: the chase: ready" | head -1 | sed 's/^[^ ]* [^ ]* //'); $(echo "$mine" | grep -a " chase $id: dropped (" | sed 's/^[^ ]* [^ ]* //')"
  done
}

# Playtime's chases one after another (120 s with four out), each followed
# while it has a hero not seen in one yet, until both have been.
want="hero-jolter hero-corvan"
# The pointer moves on every look: one that stands still while the idle
# clock resets reads as a key, and a user typing holds Playtime back.
next=1
k=0
end=$((SECONDS + 150))
while [ -n "$want" ] && [ $SECONDS -lt $end ]; do
  line=$(grep -aE "$STARTS" "$LOG" | sed -n "${next}p")
  if [ -z "$line" ]; then k=$((k + 1)); jiggle "$k"; sleep 0.5; continue; fi
  next=$((next + 1))
  left=""
  for h in $want; do case "$line" in *"$h"*) ;; *) left="$left $h" ;; esac; done
  [ "$left" = " $(echo $want)" ] && continue
  follow "$line"
  want=$(echo $left)
done
[ -z "$want" ] || fail "no chase with $want in Playtime: $(grep -aE "$STARTS" "$LOG" | tr '\n' ';')"
if grep -qa "hero-corvan: [0-9.]* error\|hero-jolter: [0-9.]* error" "$LOG"; then grep -a " error" "$LOG" | head -5; fail "a page logged errors"; fi
grep -a "^stage: .*chase\|playtime" "$LOG" | sed 's/^/  /' | head -40
cp "$LOG" "$OUT/stage.log"
