#!/usr/bin/env bash
# TimeOut on the real stage under Xvfb + openbox + xcompmgr, switched as a
# user does it: a right press on Jolter opens his pet menu, then More,
# TimeOut and "Until I stop". All four out then take a seat: Jolter, Corvan
# and Toffee on an xterm's top, Pipa on it too or on her branch; with the
# xterm made narrow their seats are on her branch, Toffee kept off it; with
# it wide again and TimeOut switched Off the same way, Pipa flies home to her
# branch and each of the others goes to a home seat of their own. The menu's
# items are found by the places the stage logs for them. Screenshots of each
# step go to <artifacts>; look at them.
#
#   tests/stage/e2e/timeout.sh <bramble binary> <artifacts dir> [display number]
# The display is the first free number from the one given (90) on. The run
# has a network namespace of its own (isolated.sh).
set -eu
HERE=$(cd "$(dirname "$0")" && pwd)
. "$HERE/stage-run.sh"
. "$HERE/pet-menu.sh"
. "$HERE/pointer-keys.sh"
rm -f "$OUT"/*.png "$OUT/stage.log"

heroes_started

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

# A finder's line on the xterm's top in the picture: its lowest pixel within
# a few points of the frame's top (a boot may overlap its edge).
sits() { # finder line
  local b
  b=$(echo "$1" | sed -n 's/.* bottom \([0-9]*\) .*/\1/p')
  [ -n "$b" ] && [ $((TOP - b)) -ge -8 ] && [ $((TOP - b)) -le 30 ]
}
# Both heroes on it.
on_top() { # shot
  local j c
  j=$(node "$HERE/find.mjs" "$OUT/$1.png" | grep "^j ") || true
  c=$(node "$HERE/find.mjs" "$OUT/$1.png" | grep "^c ") || true
  sits "$j" && sits "$c" && echo "Jolter $j; Corvan $c; the xterm's top at $TOP"
}

menu menu-main
pick hero-jolter main More more
shot menu-more
pick hero-jolter more TimeOut timeout
shot menu-timeout
pick hero-jolter timeout "Until I stop" none
wait_log "stage: chill on" 10 || fail "TimeOut did not come on"
echo "PASS TimeOut switched on from Jolter's pet menu"

# A check of a fresh shot, once a second until it passes; what it said.
shown() { # check shot seconds
  local i r
  for i in $(seq 1 "$3"); do
    jiggle "$i"
    shot "$2"
    r=$("$1" "$2") && { echo "$r"; return 0; }
    sleep 1
  done
  return 1
}
# One already up there may sit down where he stands (his seat).
sat=$(shown on_top timeout-on 60) || fail "Jolter and Corvan are not both on the xterm's top under TimeOut (see timeout-on.png)"
echo "PASS both sit on the xterm's top: $sat"
sleep 5
shot timeout-held
held=$(on_top timeout-held) || fail "they did not stay on their seats (see timeout-held.png)"
echo "PASS still there 5 s later: $held"
# Pipa takes her seat too: a window top by her own flight, or her branch.
pipa=$(grep -ao "bluebird: .* bird: chill, \(flying to window [0-9]* at [0-9]*\|sitting on the branch\)" "$LOG" | tail -1) || true
[ -n "$pipa" ] || fail "Pipa took no TimeOut seat"
echo "PASS Pipa's seat: ${pipa##*bird: }"
# Her branch: "flock: branch on the <side> edge, perch <x0>-<x1> at <y> pt"
# (y up); her blue above its perch, the others' blue bits out of the box.
read -r PX0 PX1 PY <<<"$(grep -ao "flock: branch on the [a-z]* edge, perch [0-9]*-[0-9]* at [0-9]*" "$LOG" | tail -1 | sed 's/.*perch \([0-9]*\)-\([0-9]*\) at \([0-9]*\)/\1 \2 \3/')"
[ -n "${PY:-}" ] || fail "Pipa's branch was not logged"
pipa_home() { # shot
  local p
  p=$(node "$HERE/pipa-find.mjs" "$OUT/$1.png" blue $((PX0 - 80)) $((1080 - PY - 160)) $((PX1 + 80)) $((1080 - PY + 30)) | grep "^p [0-9]") && echo "Pipa $p on her branch, perch $PX0-$PX1 at $((1080 - PY)) px down"
}
# A pattern of the log from line <from> on, waited for.
logged_after() { # from pattern seconds
  local n=0
  while [ $n -lt $(($3 * 2)) ]; do
    jiggle $n
    tail -n "+$1" "$LOG" | grep -aq -- "$2" && return 0
    sleep 0.5; n=$((n + 1))
  done
  return 1
}
case "$pipa" in
  *"flying to window $TERM_ID at "*)
    from=$(grep -an "bird: chill, flying to window $TERM_ID at " "$LOG" | tail -1 | cut -d: -f1)
    logged_after "$from" "bluebird: .* landed on window $TERM_ID at " 30 || fail "Pipa did not land on the xterm's top for her seat"
    LX=$(tail -n "+$from" "$LOG" | grep -ao "landed on window $TERM_ID at [0-9]*" | head -1 | awk '{ print $NF }')
    # Around where she landed, just above the xterm's frame (its title bar is blue too).
    pipa_on() { # shot
      local p
      p=$(node "$HERE/pipa-find.mjs" "$OUT/$1.png" blue $((LX - 45)) $((TOP - 150)) $((LX + 45)) "$TOP" | grep "^p [0-9]") && sits "$p" && echo "Pipa $p"
    }
    got=$(shown pipa_on timeout-pipa 20) || fail "Pipa is not on the xterm's top under TimeOut (see timeout-pipa.png)"
    echo "PASS Pipa sits on the xterm's top with them: $got"
    ;;
  *"sitting on the branch"*)
    got=$(shown pipa_home timeout-pipa 20) || fail "Pipa is not on her branch under TimeOut (see timeout-pipa.png)"
    echo "PASS Pipa sits on her branch: $got"
    ;;
  *) fail "Pipa's seat is not the xterm's top nor her branch: $pipa" ;;
esac

# Toffee takes her seat there too, by her own moves only: her report puts her
# on the xterm and her coat sits on its top.
toffee_on() { # shot
  local t
  t=$(node "$HERE/toffee-find.mjs" "$OUT/$1.png" | grep "^t ") || return 1
  sits "$t" && echo "Toffee $t"
}
wait_log "cat-toffee: .* chill report .*\"at\":\[$TERM_ID," 60 || fail "Toffee did not get onto the xterm's top under TimeOut"
tof=$(shown toffee_on timeout-toffee 20) || fail "Toffee is not on the xterm's top under TimeOut (see timeout-toffee.png)"
echo "PASS Toffee sits on the xterm's top with them: $tof"

# Made narrow, the xterm's top holds them no more: after a few seconds their
# seats are on Pipa's branch, which the heroes see as a plank window, and
# Pipa's is the branch itself. Toffee is kept off it: off the narrow top she
# comes down and waits. Then it is made wide again.
PLANK=900000001
eval "$(xdotool getwindowgeometry --shell "$TERM_ID")"
WIDE=$WIDTH
NARROW=$(wc -l <"$LOG")
xdotool windowsize "$TERM_ID" 200 "$HEIGHT"
logged_after "$NARROW" "hero-corvan: .* to window $PLANK" 40 || fail "Corvan did not go to the branch for his seat"
logged_after "$NARROW" "hero-jolter: .*\(to window $PLANK\|reaches window $PLANK\)" 40 || fail "Jolter did not go to the branch for his seat"
logged_after "$NARROW" "bluebird: .* \(bird: chill, sitting on the branch\|landed on the branch\)" 40 || fail "Pipa did not go to her branch for her seat"
sleep 6
shot branch
tail -n "+$NARROW" "$LOG" | grep -a "^hero-[a-z]*: .*$PLANK\|bird: chill\|branch" | grep -v " clip \| chill report " | head -8 | sed 's/^/  /'
# Corvan's cloak on the branch, Pipa's blue too; of Toffee's coat no more
# than the bird's orange breast there.
read -r c0 c1 <<<"$(node "$HERE/corvan-find.mjs" "$OUT/branch.png" || true)"
[ -n "${c1:-}" ] && [ "$c0" -ge $((PX0 - 150)) ] && [ "$c1" -ge $((1080 - PY - 200)) ] && [ "$c1" -le $((1080 - PY)) ] ||
  fail "Corvan is not on the branch: ${c0:-?},${c1:-?} (see branch.png)"
got=$(pipa_home branch) || fail "Pipa is not on her branch (see branch.png)"
tof=$(node "$HERE/toffee-find.mjs" "$OUT/branch.png" $((PX0 - 150)) 1919)
case "$tof" in "t none" | *" n "[0-9] | *" n "[0-9][0-9] | *" n "[0-9][0-9][0-9]) ;; *) fail "Toffee is on the branch: $tof (see branch.png)" ;; esac
! tail -n "+$NARROW" "$LOG" | grep -a "^cat-toffee: " | grep -q "$PLANK" || fail "Toffee was given or took a seat on the branch: $(tail -n "+$NARROW" "$LOG" | grep -a "^cat-toffee: .*$PLANK" | head -1)"
echo "PASS on the branch: Corvan's cloak at $c0,$c1; $got; Toffee kept off it ($(tail -n "+$NARROW" "$LOG" | grep -a "^cat-toffee: .*\(fall\|down\|stuck\)" | head -1 | sed 's/^[^ ]* [^ ]* //'))"
xdotool windowsize "$TERM_ID" "$WIDE" "$HEIGHT"
sleep 2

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
# Pipa has no home seat: from a window top she flies home to her branch.
# Her last seat before Off: a window top (the xterm wide again) or her branch.
pipa=$(head -n "$OFF" "$LOG" | grep -ao "bird: chill, \(flying to window [0-9]* at [0-9]*\|sitting on the branch\)" | tail -1) || true
case "$pipa" in
  *"flying to window"*)
    logged_after "$OFF" "bluebird: .* landed on the branch" 60 || fail "Pipa did not fly home to her branch after TimeOut"
    ;;
esac
got=$(shown pipa_home pipa-home 20) || fail "Pipa is not on her branch after TimeOut (see pipa-home.png)"
echo "PASS off, Pipa is home: $got"
logged_after "$OFF" "hero-jolter: .* home: seat on window" 150 || fail "Jolter got no home seat after TimeOut"
logged_after "$OFF" "hero-corvan: .* home: seat on window" 150 || fail "Corvan got no home seat after TimeOut"
logged_after "$OFF" "cat-toffee: .* home: seat on window" 150 || fail "Toffee got no home seat after TimeOut"
sleep 8
shot homes
tail -n "+$OFF" "$LOG" | grep -a "stage: home \|home: seat on window" | sed 's/^/  /'
echo "PASS off, each goes to a home seat"
cp "$LOG" "$OUT/stage.log"
