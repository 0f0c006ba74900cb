#!/usr/bin/env bash
# Pipa's fun outings on the real stage under Xvfb + openbox + xcompmgr, come
# about as they do for a user: her second look out is a fun card from her
# deck (the first finds no window top and stays home), and with the pointer
# moving it is the gift or the song: the gift she forages from the floor and
# sets down on the xterm under the pointer, the song she sings on her branch.
# Then a wiggle of the pointer near her that comes to rest asks her to play:
# she flies onto the resting pointer and rides it when it moves. The pages'
# randomness has the tests' seed, yet the deal and the stage's rolls still
# go with the timing: which of the gift and the song comes first, and
# whether a wiggle is played (see below).
# Screenshots of each step go to <artifacts>; look at them.
#
#   tests/stage/e2e/pipa-fun.sh <bramble binary> <artifacts dir> [display number]
# The display is the first free number from the one given (90) on. The run
# has a network namespace of its own (isolated.sh).
set -eu
HERE=$(cd "$(dirname "$0")" && pwd)
STAGE_TRAY=1
. "$HERE/stage-run.sh"
rm -f "$OUT"/*.png "$OUT/stage.log"
# where <shot> <blue|brown> <x0 y0 x1 y1>: her blue (or the note's), or the twig's bark.
where() { local s=$1 w=$2; shift 2; node "$HERE/pipa-find.mjs" "$OUT/$s.png" "$w" "$@" | grep "^p \|^br "; }
# A user at the desk who is not typing: the pointer travels now and then, so
# it is never at rest long enough for her to land on it.
jiggle() { xdotool mousemove $((300 + ($1 % 2) * 80)) 300; }
# The latest log line matching, without its page's prefix.
line() { grep -ao "$1" "$LOG" | tail -1; }
H=1080

nobody() { if grep -q "bluebird: .*could not load" "$LOG" 2>/dev/null; then echo " (no model: a build without assets?)"; fi; }
wait_log "bluebird: .* started: screen" 30 || fail "Pipa did not start$(nobody)"
wait_log "bluebird: .* flock0: landed on the branch" 30 || fail "Pipa did not land on her branch"
# Her outings alone: the cat spooks her off a gift she comes near, and the
# heroes crowd the xterm's top she would set it down on. They are put away.
put_away cat-toffee Toffee
put_away hero-jolter Jolter
put_away hero-corvan Corvan

# Her first look out (45 to 120 s after she is home) is an ordinary visit,
# with no window top to go to: she stays. The next (60 to 120 s on) is a card.
wait_log "bluebird: .* fun: outing \(pointer\|gift\|song\)$" 260 || fail "no fun card was dealt: $(line 'bird: [a-z ]*visit[^;]*' || true)"
CARD=$(line "fun: outing \(pointer\|gift\|song\)$" | awk '{ print $3 }')
if [ "$CARD" = song ]; then
  # Which of the gift and the song comes first is the deck's shuffle.
  wait_log "bluebird: .* fun: song of [0-9]" 30 || fail "the song did not begin: $(line 'fun: song.*' || true)"
  sleep 1.5
  shot song
  wait_log "bluebird: .* fun: the song is over" 40 || fail "the song did not end"
  echo "PASS the song: $(line 'fun: song, .*'); $(line 'fun: song of .*')"
  sleep 2
  shot gift
elif [ "$CARD" = gift ]; then
  # Where the user looks: an xterm's top under the moving pointer.
  xterm -geometry 100x16+150+520 -title bramble-e2e-term >/dev/null 2>&1 & pids+=($!)
  TERM_ID=$(find_named bramble-e2e-term) || fail "no xterm"
  wait_log "bluebird: .* fun: [a-z]* in her beak" 40 || fail "she did not pick a gift up: $(line 'fun: gift[^;]*' || true)"
  KIND=$(line "fun: [a-z]* in her beak" | awk '{ print $2 }')
  sleep 0.4
  shot carrying
  # Her branch stays drawn while she is away from it.
  LY=$(line "flock0: landed on the branch at [0-9]*,[0-9]*" | sed 's/.*,//')
  BR=$(where carrying brown 1600 $((H - LY - 20)) 1920 $((H - LY + 30))) || true
  case "$BR" in *" n "*) echo "PASS her branch drawn while she is away: $BR";; *) fail "her branch is not drawn while she is away: $BR (see carrying.png)";; esac
  wait_log "bluebird: .* fun: set the $KIND down on" 40 || fail "the $KIND was not set down: $(line 'fun: taking it to.*' || true)"
  SET=$(line "fun: set the $KIND down on .*")
  echo "PASS the $KIND carried and set down: $(line 'fun: taking it to.*'); $SET"
  case "$SET" in *"on window $TERM_ID at "*) ;; *) fail "the $KIND is not on the xterm under the pointer: $SET";; esac
  case "$(line 'fun: taking it to.*')" in *"(under the pointer)") ;; *) fail "the way to the $KIND's spot was not chosen under the pointer";; esac
  GX=$(echo "$SET" | awk '{ print $NF }')
  wait_log "bluebird: .* bird: visit [0-9]* done (the gift is given)" 40 || fail "she did not fly home after the gift"
  sleep 1
  shot gift
  # On the xterm's top (its frame begins a little above 520): the twig's bark or
  # the note's blue paper, in a narrow box over the top where nobody else is blue.
  if [ "$KIND" = twig ]; then G=$(where gift brown $((GX - 30)) 480 $((GX + 30)) 520) || true
  else G=$(where gift blue $((GX - 30)) 480 $((GX + 30)) 520) || true; fi
  case "$G" in *" n "*) echo "PASS the $KIND drawn where it lies, at $GX on the xterm's top: $G";; *) fail "no $KIND drawn at $GX on the xterm's top: $G (see gift.png)";; esac
else fail "the card dealt was $CARD, with the pointer kept moving"
fi

# The pointer outing: a wiggle left of her branch, then the pointer rests
# where she fits; the stage asks her to play with it.
jiggle() { :; }
B=$(where gift blue 1300 0 1920 700) || true
case "$B" in p\ 1[5-9]??\ *) BX=$(echo "$B" | awk '{ print $2 }') ;; *) fail "Pipa not home on her branch: $B";; esac
RX=$((BX - 160)); RY=560
asked=""
for try in $(seq 1 6); do
  for i in $(seq 1 16); do xdotool mousemove $((RX - 100 + (i % 2) * 200)) $((RY - 40 + (i % 3) * 40)); sleep 0.06; done
  xdotool mousemove "$RX" "$RY"
  n0=$(grep -ac "stage: wiggle" "$LOG" || true)
  for _ in $(seq 1 40); do
    sleep 0.25
    [ "$(grep -ac "stage: wiggle" "$LOG" || true)" -gt "$n0" ] && break
  done
  L=$(grep -a "stage: wiggle" "$LOG" | tail -1)
  echo "wiggle $try: ${L:-nothing}"
  case "$L" in *"bluebird is asked to play"*) asked=1; break ;; esac
  # Not played (the stage rolls for it): it looks again after 20 s.
  sleep 21
done
# The stage asks at a chance (0.4 the first time, then 0.25) and never
# while a Playtime chase runs: a run whose rolls all fail sees no pointer
# outing, and says so.
if [ -z "$asked" ]; then
  grep -aq "bluebird: .* bird: toy refused" "$LOG" && fail "she refused the toy: $(line 'bird: toy refused.*')"
  echo "NOT SEEN the pointer outing: the stage's chance did not ask her in $try wiggles"
  cp "$LOG" "$OUT/stage.log"
  exit 0
fi
wait_log "bluebird: .* fun: pointer, flying to" 5 || fail "asked to play, she did not fly to the pointer: $(line 'bird: toy.*' || true)"
wait_log "bluebird: .* landed on the pointer" 20 || fail "she did not land on the pointer: $(line 'fun: .*' || true)"
echo "PASS a wiggle asked her to play: $(line 'fun: pointer, flying to.*'), $(line 'landed on the pointer at [0-9,]*')"
sleep 1
shot on-pointer
P=$(where on-pointer blue $((RX - 80)) $((RY - 110)) $((RX + 80)) $((RY + 4))) || true
case "$P" in p\ *\ bottom\ 5[0-6]?\ *) echo "PASS Pipa drawn standing on the pointer's tip at $RX,$RY: $P";; *) fail "Pipa not on the pointer at $RX,$RY: $P (see on-pointer.png)";; esac
# The pointer moves slowly left; she rides it.
for i in $(seq 1 25); do xdotool mousemove $((RX - 8 * i)) "$RY"; sleep 0.08; done
sleep 0.8
shot riding
grep -aq "fun: lets go of the pointer" "$LOG" && fail "she let go of the moving pointer: $(line 'fun: lets go.*')"
P=$(where riding blue $((RX - 280)) $((RY - 110)) $((RX - 120)) $((RY + 4))) || true
case "$P" in p\ *\ bottom\ 5[0-6]?\ *) echo "PASS she rides the pointer to $((RX - 200)),$RY: $P";; *) fail "Pipa did not ride the pointer to $((RX - 200)),$RY: $P (see riding.png)";; esac
cp "$LOG" "$OUT/stage.log"
