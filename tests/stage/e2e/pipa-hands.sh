#!/usr/bin/env bash
# Pipa in a user's hand on the real stage under Xvfb + openbox + xcompmgr: a
# quick click on her makes her flinch; a held press picks her up, she follows
# the hand down across Toffee (drawn in front of her: look at over-toffee.png)
# and up again, and let go over an xterm she flies to its top. Screenshots of each
# step go to <artifacts>; look at them. The hand moves at about 370 px a
# second, as a user's drag does.
#
#   tests/stage/e2e/pipa-hands.sh <bramble binary> <artifacts dir> [display number]
# The display is the first free number from the one given (90) on. The run
# has a network namespace of its own (isolated.sh).
set -eu
HERE=$(cd "$(dirname "$0")" && pwd)
. "$HERE/stage-run.sh"
rm -f "$OUT"/*.png "$OUT/stage.log"
where() { local s=$1 w=$2; shift 2; node "$HERE/pipa-find.mjs" "$OUT/$s.png" "$w" "$@" | grep "^p "; }
# Up high on the right, where her branch is.
HIGH="1300 0 1920 700"
# The log line, without moving the pointer (a held press must stay put).
seen() { # pattern seconds
  local n=0
  while [ $n -lt $(($2 * 4)) ]; do
    if grep -q -- "$1" "$LOG"; then return 0; fi
    sleep 0.25; n=$((n + 1))
  done
  return 1
}
# Her middle on the branch, as "x y".
find_her() { # shot
  local P
  for _ in 1 2 3 4 5 6; do
    sleep 1; shot "$1"
    P=$(where "$1" blue $HIGH) || true
    case "$P" in p\ 1[3-9]??\ [1-6]??\ *) echo "$P" | awk '{ print $2, $3 }'; return 0 ;; esac
  done
  return 1
}

nobody() { if grep -q "bluebird: .*could not load" "$LOG" 2>/dev/null; then echo " (no model: a build without assets?)"; fi; }
wait_log "bluebird: .* started: screen" 30 || fail "Pipa did not start$(nobody)"
wait_log "bluebird: .* flock0: landed on the branch" 30 || fail "Pipa did not land on her branch"
# The xterm to let her go over (wide, so Toffee on its top leaves room),
# below her branch; mapped before the press (one mapped mid-press holds her
# picture back a second or two under software GL).
xterm -geometry 120x16+900+720 -title bramble-e2e-term >/dev/null 2>&1 & pids+=($!)
TERM_ID=$(find_named bramble-e2e-term) || fail "no xterm"
sleep 1
# A quick click.
read -r X Y <<<"$(find_her branch)" || fail "Pipa not found on her branch"
xdotool mousemove "$X" "$Y"; sleep 0.3; xdotool click 1
seen "bluebird: .* a quick click, she flinches" 5 || fail "a quick click on her at $X,$Y did not make her flinch"
echo "PASS a quick click at $X,$Y: she flinches"
seen "bluebird: .* picked up" 1 && fail "a quick click picked her up"

# A held press picks her up; she follows the hand down to the xterm.
sleep 2
read -r X Y <<<"$(find_her branch-2)" || fail "Pipa not found on her branch again"
xdotool mousemove "$X" "$Y"; sleep 0.3; xdotool mousedown 1
seen "bluebird: .* picked up (held)" 3 || { xdotool mouseup 1; fail "a held press at $X,$Y did not pick her up"; }
echo "PASS held 0.3 s at $X,$Y she is picked up"
# Across up high, down onto Toffee on the floor (the hand crosses her box and
# stays a while in it), then up over the xterm: the press is still hers, and
# she is drawn in front of the cat.
shot before-toffee
# Toffee: her coat's middle and its lowest row in a shot, or nothing.
toffee() { node "$HERE/toffee-find.mjs" "$OUT/$1.png" | grep "^t [0-9]" | awk '{ print $2, $3, $7 }'; }
read -r TX TY TB <<<"$(toffee before-toffee)" || { xdotool mouseup 1; fail "Toffee not found"; }
for i in $(seq 1 16); do xdotool mousemove $((X - (X - TX) * i / 16)) "$Y"; sleep 0.15; [ "$i" = 8 ] && shot carried-half; done
# She may walk or leap on meanwhile (onto the xterm too): the hand goes down
# to where she is now, and follows her until a look finds both together.
met=""
for try in 1 2 3 4 5 6; do
  HX=$TX HY=$TY
  for i in $(seq 1 4); do xdotool mousemove $((X + (HX - X) * i / 4)) $((Y + (HY - Y) * i / 4)); sleep 0.1; done
  X=$HX Y=$HY
  # her picture can lag the hand by most of a second on a busy machine
  sleep 1
  shot over-toffee
  read -r TX TY TB <<<"$(toffee over-toffee)" || continue
  # her blue close round the hand (Jolter's blue may sit by the cat), most of
  # her there, down to Toffee's feet (an xterm's blue title bar may lie below)
  P=$(where over-toffee blue $((HX - 50)) $((HY - 70)) $((HX + 50)) $((TB < HY + 20 ? TB + 2 : HY + 20))) || true
  N=$(echo "$P" | awk '{ print ($NF + 0) }')
  if [ "$N" -ge 700 ] && [ $((TX - HX)) -le 60 ] && [ $((HX - TX)) -le 60 ] && [ $((TY - HY)) -le 60 ] && [ $((HY - TY)) -le 60 ]; then met=1; break; fi
done
[ -n "$met" ] || { xdotool mouseup 1; fail "Pipa and Toffee never seen together under the hand: Toffee $TX,$TY, Pipa $P"; }
echo "PASS carried over Toffee at $TX,$TY: $P"
for i in $(seq 1 8); do xdotool mousemove $((TX + (1150 - TX) * i / 8)) $((TY + (660 - TY) * i / 8)); sleep 0.15; done
grep -aq "cat-toffee: .*press on the cat" "$LOG" && { xdotool mouseup 1; fail "the press crossing Toffee went to her: $(grep -a 'press on the cat' "$LOG" | tail -1)"; }
sleep 0.5
shot carried
P=$(where carried blue 1010 520 1310 710) || true
case "$P" in p\ 1[0-3]??\ [5-7]??\ *) echo "PASS she is carried on the hand: $P";; *) xdotool mouseup 1; fail "Pipa not at the hand: $P (see carried.png)";; esac
xdotool mouseup 1
seen "bluebird: .* let go (the button came up)" 3 || fail "no let-go"
seen "bluebird: .* flies from the hand to window $TERM_ID" 3 || fail "let go she does not fly to the xterm: $(grep -a 'flies from the hand' "$LOG" | tail -1)"
seen "bluebird: .* landed on window $TERM_ID at" 20 || fail "Pipa did not land on the xterm's top"
shot on-window
echo "PASS let go she flew to the xterm's top: $(grep -ao "bird: landed on window $TERM_ID at [0-9,]*" "$LOG" | tail -1)"
cp "$LOG" "$OUT/stage.log"
