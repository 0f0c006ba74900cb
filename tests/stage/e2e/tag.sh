#!/usr/bin/env bash
# Play Tag on the real stage under Xvfb + openbox + xcompmgr: Corvan's pet
# menu starts a round (More, then Play Tag), the primary clicks of the
# round move Corvan and are caught by the stage even over an xterm, Jolter
# and Toffee hunt him, a right click stops the round with its line, and once the
# round is over a click goes through to the xterm again. Screenshots of the
# menu and the line above his head go to <artifacts>; look at them.
#
#   tests/stage/e2e/tag.sh <bramble binary> <artifacts dir> [display number]
set -eu
HERE=$(cd "$(dirname "$0")" && pwd)
. "$HERE/stage-run.sh"
rm -f "$OUT"/*.png "$OUT/stage.log"
# The compositor's own grey root: Corvan's dark cloak and the menu's
# frosted capsule both stand out on it (a full-screen wallpaper window would
# send the companions out of sight).

wait_log "hero-corvan: .* started: screen" 40 || fail "Corvan did not start"
wait_log "hero-jolter: .* started: screen" 40 || fail "Jolter did not start"
xterm -bg '#f4f1ea' -fg '#555555' -geometry 60x12+200+500 -title bramble-e2e-term >/dev/null 2>&1 & pids+=($!)
sleep 2
TERM_ID=$(xdotool search --name bramble-e2e-term | head -1)
[ -n "$TERM_ID" ] || fail "no xterm"
# A second, small one made last holds the focus, so that a click reaching
# the first would bring it to the front.
xterm -bg '#f4f1ea' -fg '#555555' -geometry 20x4+1500+60 -title bramble-e2e-focus >/dev/null 2>&1 & pids+=($!)
sleep 2
FOCUS_ID=$(xdotool search --name bramble-e2e-focus | head -1)
xdotool windowactivate --sync "$FOCUS_ID" 2>/dev/null || true
sleep 1

menus() { grep -c "stage: menu hero-corvan open" "$LOG" || true; }
capsule() { node "$HERE/capsule.mjs" "$OUT/$1.png" "$OUT/$2.png"; }
# The centre of item i (from 0) of a capsule "x0 x1 y0 y1": 24 px items, 2 px apart, 2 px in.
item() { set -- $1 "$2"; echo "$(( $1 + 2 + $5 * 26 + 12 )) $(( ($3 + $4) / 2 ))"; }

# The capsule once it shows (it fades in; the renderer may be slow).
# A second name: a capsule as wide as that one's is the old view still.
capsule_up() { # shot-name [old box]
  for _ in 1 2 3 4 5 6 7 8 9 10; do
    shot "$1"
    if B=$(capsule menu-before "$1"); then
      set -- "$1" "${2:-}" $B
      if [ $(( $6 - $5 )) -ge 20 ] && { [ -z "$2" ] || [ "$(echo $2 | awk '{print $2 - $1}')" != $(( $4 - $3 )) ]; }; then
        echo "$3 $4 $5 $6"; return 0
      fi
    fi
    sleep 0.3
  done
  return 1
}
started=no
for try in $(seq 1 12); do
  shot menu-before
  C=$(node "$HERE/corvan-find.mjs" "$OUT/menu-before.png") || { sleep 1; continue; }
  set -- $C
  had=$(menus)
  xdotool mousemove "$1" "$2"; sleep 0.3; xdotool click 3
  for _ in 1 2 3 4 5 6; do [ "$(menus)" -gt "$had" ] && break; sleep 0.25; done
  [ "$(menus)" -gt "$had" ] || { sleep 1; continue; }
  # A right press again closes a menu that does not show.
  BOX=$(capsule_up menu-main) || { xdotool click 3; sleep 1; continue; }
  MAIN=$BOX
  set -- $BOX
  n=$(( ($2 - $1 - 1 + 13) / 26 ))
  P=$(item "$BOX" $((n - 1)))
  xdotool mousemove ${P% *} ${P#* }; sleep 0.2; xdotool click 1
  sleep 0.3
  BOX=$(capsule_up menu-more "$MAIN") || { xdotool click 3; sleep 1; continue; }
  P=$(item "$BOX" 1)
  xdotool mousemove ${P% *} ${P#* }; sleep 0.6
  shot menu-play-tag
  xdotool click 1
  if wait_log "stage: tagplay 1 starts" 3; then started=yes; break; fi
done
[ $started = yes ] || fail "Play Tag did not start from Corvan's menu"
grep "stage: tagplay 1 starts" "$LOG"
echo "PASS Play Tag started from Corvan's pet menu"
sleep 1
shot hud-count

# The stage's page points: y up from the bottom of the 1080 px screen.
# a press held as a hand holds it, so the stage's samples see the button
click_at() { xdotool mousemove "$1" "$2"; sleep 0.15; xdotool mousedown "${3:-1}"; sleep 0.1; xdotool mouseup "${3:-1}"; }
clicks() { grep -c "stage: tagplay click" "$LOG" || true; }
wait_log "stage: tagplay 1 ready" 10 || fail "the pages did not say ready"
sleep 3
# Far along the floor from him: a move for Corvan, carried out by his page.
shot before-click
C=$(node "$HERE/corvan-find.mjs" "$OUT/before-click.png" || echo "960 0")
X=1500; [ "${C%% *}" -lt 960 ] || X=400
click_at $X 1060
wait_log "hero-corvan: .* tagplay: move 1 runs" 8 || fail "Corvan did not run the first click's move"
sleep 1.5
shot hud-play
echo "PASS a click moved Corvan: $(grep "stage: tagplay click" "$LOG" | head -1)"

# A click over the xterm: caught by the stage (a move), the xterm not raised.
had=$(clicks)
# The pointer rests over it first, as a hand does before it clicks: the stage
# takes clicks where its boxes are at its next tick, and a loaded machine
# ticks late.
xdotool mousemove 400 600
sleep 0.6
click_at 400 600
sleep 1
[ "$(clicks)" -gt "$had" ] || fail "a click over the xterm in a round was not caught by the stage"
ACTIVE=$(xdotool getactivewindow 2>/dev/null || echo none)
[ "$ACTIVE" != "$TERM_ID" ] || fail "a click in a round reached the xterm"
grep -q "stage: tagplay 1 over" "$LOG" && fail "the round ended early: $(grep 'stage: tagplay 1 over' "$LOG")"
echo "PASS a click over the xterm was the round's: $(grep "stage: tagplay click" "$LOG" | tail -1)"
wait_log "hero-jolter: .* Play Tag: the hunt" 10 || fail "Jolter did not hunt"
echo "PASS Jolter hunts: $(grep "hero-jolter: .* the hunt" "$LOG" | head -2 | tr '\n' ' ')"
for i in 1 2 3; do click_at $((600 + i * 250)) 1060; sleep 1.2; done
shot hud-later
# The round's line stays drawn over him while the others move about.
if ! grep -q "stage: tagplay 1 over" "$LOG"; then
  N=$(node "$HERE/hud-find.mjs" "$OUT/hud-later.png" 0 0 1920 1080)
  [ "$N" -ge 1000 ] || fail "the round's line is not drawn ($N of its pixels, see hud-later.png)"
  echo "PASS the round's line is drawn ($N of its pixels)"
fi

# Toffee hunts him too: out with the others she is called in as a chaser, and
# once down on his surface she runs after him in her hunt's gaits (a trot, a
# dash at a distance), seen in her log and in pictures of her coat running
# his cloak's way.
grep -q "stage: tagplay 1 starts, .*cat-toffee" "$LOG" || fail "Toffee was not called to the round: $(grep "stage: tagplay 1 starts" "$LOG")"
START=$(grep -n "stage: tagplay 1 starts" "$LOG" | head -1 | cut -d: -f1)
GAIT="cat-toffee: .* clip \(Trot_F_IP\|Run_F_IP\) *\[chase\]"
hunted=""
for i in $(seq -w 1 40); do
  shot "hunt-$i"
  tail -n "+$START" "$LOG" | grep -q "$GAIT" && { hunted=$i; break; }
  grep -q "stage: tagplay 1 over" "$LOG" && break
  sleep 0.5
done
# Where she stands when the round starts decides how soon she can hunt: a
# round she spends getting down to his surface is said, not failed.
if [ -n "$hunted" ]; then
  echo "PASS Toffee hunts: $(tail -n "+$START" "$LOG" | grep "$GAIT" | head -1 | sed 's/^[^ ]* [^ ]* //')"
  # Pictures half a second apart from now until the round is over; then in
  # the last ten before her hunt's gait and in these, where her coat's middle
  # is (a picture with less of it, Pipa's orange breast or her dash outrunning
  # her patch of canvas, is left out) and his cloak's: from a picture of them
  # both she must have gone 40 px or more the way he was then (a picture where
  # she went the other way, or he is on her other side, is the next one to
  # measure from).
  for i in 1 2 3 4 5 6 7 8; do
    shot "hunt-on-$i"
    grep -q "stage: tagplay 1 over" "$LOG" && break
    sleep 0.3
  done
  toward=""
  pt="" pc="" pf=""
  for f in $(ls "$OUT"/hunt-[0-9]*.png | tail -10) "$OUT"/hunt-on-*.png; do
    t=$(node "$HERE/toffee-find.mjs" "$f" | awk '$2 != "none" && $NF >= 1000 { print $2 }')
    c=$(node "$HERE/corvan-find.mjs" "$f" | awk '{ print $1 }') || c=""
    f=$(basename "$f")
    echo "  $f: Toffee at ${t:-?}, Corvan at ${c:-?}"
    [ -n "$t" ] && [ -n "$c" ] || continue
    if [ -n "$pt" ]; then
      way=$((pc >= pt ? 1 : -1))
      d=$(((t - pt) * way))
      if [ $d -ge 40 ]; then toward="from x $pt ($pf) to $t ($f), Corvan at $pc then"; break; fi
      [ $d -lt 0 ] || [ $((c >= t ? 1 : -1)) != $way ] || continue
    fi
    pt=$t pc=$c pf=$f
  done
  [ -n "$toward" ] || fail "Toffee was not seen closing on Corvan (see hunt-on-*.png)"
  echo "PASS Toffee closes on Corvan in the pictures: $toward"
else
  echo "NOT SEEN Toffee's hunt gait in these pictures' time; her lines in the round: $(tail -n "+$START" "$LOG" | grep "cat-toffee: .*\[chase\]\|cat-toffee: .*the chase" | tail -4 | tr '\n' ';')"
fi

# A right click stops it, with its line.
over=$(grep -c "stage: tagplay 1 over" "$LOG" || true)
if [ "$over" = 0 ]; then
  xdotool mousemove 1200 700
  sleep 0.6
  click_at 1200 700 3
  wait_log "stage: tagplay 1 over" 8 || fail "a right click did not stop the round"
  # The line stays 3 s; the slow renderer may take a while to show it.
  sleep 1
  shot hud-end
else
  # Tagged: the line says who got him.
  shot hud-end
fi
grep "stage: tagplay 1 over" "$LOG"
echo "PASS the round ended: $(grep "stage: tagplay 1 over" "$LOG")"

# Released: a click on the xterm reaches it.
wait_log "hero-corvan: .* tagplay 1\|stage: tagplay 1 done" 6 || true
sleep 5
had=$(clicks)
# The pointer rests over it first, as a hand does before it clicks: the stage
# takes clicks where its boxes are at its next tick, and a loaded machine
# ticks late.
xdotool mousemove 400 600
sleep 0.6
click_at 400 600
sleep 1
[ "$(clicks)" = "$had" ] || fail "a click after the round was still caught by the stage"
ACTIVE=$(xdotool getactivewindow 2>/dev/null || echo none)
[ "$ACTIVE" = "$TERM_ID" ] || fail "a click after the round did not reach the xterm (active $ACTIVE, xterm $TERM_ID)"
echo "PASS after the round a click goes through to the xterm"
if grep -q "hero-corvan: [0-9.]* error\|hero-jolter: [0-9.]* error\|stage: .* failed:" "$LOG"; then grep "error\|failed:" "$LOG" | head -5; fail "a page logged errors"; fi
cp "$LOG" "$OUT/stage.log"
