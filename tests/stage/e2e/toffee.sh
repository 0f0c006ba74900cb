#!/usr/bin/env bash
# Toffee on the real stage under Xvfb + openbox + xcompmgr: she stands on the
# floor, leaps onto an xterm's top by herself and jumps down when the xterm
# closes under her; a press held still on her picks her up, a throw lets her
# fall and right herself; her menu's Feed brings her bowl and she eats; her
# menu's coats dress her in each of the three. The others are put away
# from the tray first.
# Screenshots of each step go to <artifacts> (coat-<id>.png: each coat at the
# stage's size); look at them.
#
#   tests/stage/e2e/toffee.sh <bramble binary> <artifacts dir> [display number]
# The display is the first free number from the one given (90) on. The run
# has a network namespace of its own (isolated.sh).
set -eu
HERE=$(cd "$(dirname "$0")" && pwd)
STAGE_TRAY=1
. "$HERE/stage-run.sh"
# the shots kept are this run's
rm -f "$OUT"/*.png
# Where her coat is in a screenshot (its orange, toffee-find.mjs; the tuxedo's
# white socks are not counted, so her feet read a little higher): in the
# columns given, or else in the stretch of the screen with the most of it,
# since other pets carry orange too (the bird's breast, the heroes' faces).
where() { # shot [x0 x1]
  node "$HERE/toffee-find.mjs" "$OUT/$1.png" "${@:2}" | grep "^t "
}

nobody() { if grep -q "cat-toffee: .*model not loaded" "$LOG" 2>/dev/null; then echo " (no model: a build without assets?)"; fi; }
wait_log "cat-toffee: .* started: screen" 30 || fail "Toffee did not start$(nobody)"
# Only Toffee out, as a user may have her: the others' plays would bring
# them to her, into her pictures and under her menu's picks.
wait_log "stage: hero-corvan frame added" 30 || fail "the stage added no frames"
put_away hero-jolter Jolter
put_away bluebird Pipa
put_away hero-corvan Corvan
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
centre() { where "$@" | awk '$2 != "none" {print $2, $3}'; }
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
  # the stage takes presses where a pet is once the pointer has rested there
  xdotool mousemove "$PX" "$PY"; sleep 0.3; xdotool mousedown 1
  sleep 0.8
  if [ "$(grep -c "pick up: held still" "$LOG" || true)" -gt "$had" ]; then picked=yes; break; fi
  xdotool mouseup 1; sleep 1.5
done
[ $picked = yes ] || fail "a press held still on Toffee did not pick her up"
for k in $(seq 1 15); do xdotool mousemove $((PX + 8 * k)) $((PY - 20 * k)); sleep 0.04; done
sleep 0.8
shot held
T=$(where held $((PX + 120 - 250)) $((PX + 120 + 250))) || true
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
# capsule over her. The stage tells where it put each icon of a view
# ("stage: menu cat-toffee <view>: <label> <x>,<y>; ...", y up from the
# screen's foot); the capsule must show there, and the icons are pressed
# there.
H=$(xdpyinfo | awk '/dimensions:/ {split($2, d, "x"); print d[2]}')
# She walks now and then, the capsule with her: the press waits for her to
# stand, sit or lie. A press on her while her menu is open closes it.
calm() {
  for _ in $(seq 40); do
    case "$(grep "cat-toffee: .* clip " "$LOG" | tail -1)" in *Walk_*|*Trot_*) sleep 0.25 ;; *) return 0 ;; esac
  done
}
menu_line() { grep "stage: menu cat-toffee" "$LOG" | tail -1; }
# Where her page last put her, "<x> <y>" in points (y up): once she stands
# still, where she is.
her() { grep "cat-toffee: .* at -\?[0-9]*,-\?[0-9]*$" "$LOG" | tail -1 | sed 's/.* at \(-\?[0-9]*\),\(-\?[0-9]*\)$/\1 \2/'; }
spot() { # view label: the icon's screen x y
  grep "stage: menu cat-toffee $1: " "$LOG" | tail -1 | tr ';' '\n' | sed -n "s/.* $2 \(-\?[0-9]*\),\(-\?[0-9]*\)$/\1 $H \2/p" | awk '{print $1, $2 - $3}'
}
# Opens her menu and waits for its capsule where the stage says the main
# view's icons are; 1 when it does not show.
open_menu() { # shot name
  xdotool mousemove 300 300
  calm
  shot "before-$1"
  read -r HX HY <<<"$(her)" || true
  read -r PX PY <<<"$(centre "before-$1" $((HX - 170)) $((HX + 170)))" || true
  # a coat with no orange in it: low on her body where her page put her
  [ -n "${PX:-}" ] || { PX=$HX; PY=$((H - HY - 25)); }
  [ -n "${PX:-}" ] || return 1
  had=$(grep -c "stage: menu cat-toffee main: " "$LOG" || true)
  # the stage takes presses where a pet is once the pointer has rested there
  xdotool mousemove "$PX" "$PY"; sleep 0.6; xdotool click 3
  sleep 0.5
  case "$(menu_line)" in *"not open"*) xdotool click 3; sleep 0.5 ;; esac
  [ "$(grep -c "stage: menu cat-toffee main: " "$LOG" || true)" -gt "$had" ] || return 1
  read -r FX FY <<<"$(spot main Feed)" || true
  read -r LX _ <<<"$(spot main More)" || true
  [ -n "${FX:-}" ] && [ -n "${LX:-}" ] || return 1
  # the capsule can take a moment to show under a software-rendered display
  for _ in 1 2 3 4; do
    shot "$1"
    read -r _ MX0 MY0 MX1 MY1 <<<"$(node "$HERE/toffee-menu.mjs" "$OUT/$1.png" $((FX - 40)) $((LX + 40)) $((FY - 30)) $((FY + 30)))" || true
    [ "${MX0:-none}" = none ] || return 0
    sleep 0.4
  done
  echo "the capsule did not show by $FX,$FY"
  return 1
}
press_at() { xdotool mousemove "$1" "$2"; sleep "${3:-0.3}"; xdotool click 1; }
fed=no
for try in 1 2 3 4 5 6 7 8; do
  if open_menu menu-$try; then
    # she may have moved on meanwhile, the capsule with her
    read -r FX FY <<<"$(spot main Feed)" || true
    press_at "$FX" "$FY"
    if seen "feed: food bowl" 3; then fed=yes; break; fi
    echo "try $try: the capsule over $MX0..$MX1 x $MY0..$MY1, Feed at $FX,$FY missed"
  fi
  xdotool key Escape; sleep 1
done
[ $fed = yes ] || fail "the menu's Feed did not reach Toffee"
seen "bowl: shown, food" 20 || fail "no bowl came"
seen "cat-toffee: .* clip Eating" 20 || fail "Toffee did not eat"
sleep 2
shot eating
BX=$(grep "bowl: spot" "$LOG" | tail -1 | sed 's/.*bowl: spot \([0-9]*\).*/\1/')
# the bowl's own box on the floor: the other pets' red bits (a hero's scarf)
# walk by above it
FLOOR=$(grep "cat-toffee: .* started: screen" "$LOG" | tail -1 | sed 's/.* floor \([0-9]*\).*/\1/')
BY=$((H - FLOOR - 15))
B=$(node "$HERE/toffee-bowl.mjs" "$OUT/eating.png" "$BX" "$BY" 70 30 | awk '{print $2}')
[ "$B" -gt 300 ] || fail "no red bowl on the screen by her while she eats ($B red pixels near x $BX)"
echo "PASS Toffee eats from her bowl ($B red pixels by x $BX)"
seen "feed: done, bowl cleared" 40 || fail "the meal did not end"
sleep 0.5
shot after-meal
A=$(node "$HERE/toffee-bowl.mjs" "$OUT/after-meal.png" "$BX" "$BY" 70 30 | awk '{print $2}')
[ "$A" -lt $((B / 3)) ] || fail "the bowl is still on the screen after the meal ($A red pixels, $B while she ate)"
echo "PASS the bowl cleared after the meal"

# Her coats, chosen as a user does: the menu's Coat view, then a face; the
# stage sends the coat word and her page loads the coat's file. Each is shot
# at the stage's size, kept to be looked at by eye; the tuxedo (ginger and
# white) is the one she has worn since the start.
coat_shot() { # shot name: the orange pixels of her coat by her, standing still
  calm; sleep 1.5; shot "$1"
  read -r HX _ <<<"$(her)" || true
  N=$(where "$1" $((HX - 170)) $((HX + 170)) | awk '{print $NF}') || true
  case "$N" in ''|none) echo 0 ;; *) echo "$N" ;; esac
}
wear() { # face label, coat file, shot name for the coat view
  for try in 1 2 3 4 5; do
    if open_menu coat-menu-$try; then
      read -r CX CY <<<"$(spot main Coat)" || true
      had=$(grep -c "stage: menu cat-toffee coat: " "$LOG" || true)
      press_at "$CX" "$CY"
      for _ in 1 2 3 4 5 6 7 8 9 10; do
        [ "$(grep -c "stage: menu cat-toffee coat: " "$LOG" || true)" -gt "$had" ] && break
        sleep 0.2
      done
      read -r WX WY <<<"$(spot coat "$1")" || true
      if [ "$(grep -c "stage: menu cat-toffee coat: " "$LOG" || true)" -gt "$had" ] && [ -n "${WX:-}" ]; then
        # the coat view's capsule where the stage put its faces
        read -r BX0 _ <<<"$(spot coat Back)" || true
        for _ in 1 2 3 4; do
          shot "$3"
          M=$(node "$HERE/toffee-menu.mjs" "$OUT/$3.png" $((BX0 - 40)) $((WX + 120)) $((WY - 30)) $((WY + 30)))
          [ "$M" = "m none" ] || break
          sleep 0.4
        done
        [ "$M" != "m none" ] || echo "try $try: the coat view's capsule did not show by ${BX0:-?}..$WX"
        # a press too soon after the view is drawn can go astray: once more
        for _ in 1 2; do
          press_at "$WX" "$WY" 0.6
          seen "cat-toffee: .* coat: $2$" 3 && return 0
        done
        echo "try $try: the coat view's $1 at $WX,$WY did not reach her"
      fi
    fi
    xdotool key Escape; sleep 1
  done
  return 1
}
TUX=$(coat_shot coat-tuxedo)
# Side on she shows about 3000 of them; walking toward the viewer about 800.
[ "$TUX" -gt 500 ] || fail "Toffee's tuxedo not on the screen ($TUX coat pixels)"
wear "Black and white" coats/bold_bw_photo.webp coat-view-bw || fail "the menu's Black and white coat did not reach Toffee"
BW=$(coat_shot coat-bw_photo)
[ "$BW" -lt $((TUX / 5)) ] || fail "Toffee still ginger in black and white ($BW coat pixels, $TUX in the tuxedo)"
echo "PASS Toffee in black and white ($BW ginger pixels, $TUX in the tuxedo)"
wear Orange coats/coat_live.webp coat-view-orange || fail "the menu's Orange coat did not reach Toffee"
OR=$(coat_shot coat-live)
[ "$OR" -gt $((TUX / 2)) ] || fail "Toffee not orange in the orange coat ($OR coat pixels, $TUX in the tuxedo)"
echo "PASS Toffee in orange ($OR ginger pixels)"
cp "$LOG" "$OUT/stage.log"
