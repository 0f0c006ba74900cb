#!/usr/bin/env bash
# Jolter and Corvan on the real stage under Xvfb + openbox + xcompmgr: they
# stand on the floor, one gets onto an xterm's top, falls when the xterm is
# moved away, Jolter can be dragged with the pointer, and a right press on
# him opens no menu of the web view's own; a burst of shots while they walk
# has both in each, without trails. Screenshots of each step go to
# <artifacts>; look at them.
#
#   tests/stage/e2e/heroes.sh <bramble binary> <artifacts dir> [display number]
# The display is the first free number from the one given (90) on. The run
# has a network namespace of its own (isolated.sh).
set -eu
HERE=$(cd "$(dirname "$0")" && pwd)
. "$HERE/stage-run.sh"
where() { node "$HERE/find.mjs" "$OUT/$1.png" | grep "^$2 "; }

heroes_started
# The first paint under a software-rendered display can take seconds when
# the machine is busy (and while Pipa flies in to her branch).
for _ in 1 2 3 4 5 6 7 8; do
  sleep 1.5
  shot floor
  J=$(where floor j) || true
  C=$(where floor c) || true
  case "$J $C" in *bottom\ 10[67]?*bottom\ 10[67]?*) break ;; esac
done
J=$(where floor j) || true
case "$J" in *bottom\ 10[67]?*) echo "PASS Jolter on the floor: $J";; *) fail "Jolter not on the floor: $J";; esac
C=$(where floor c) || true
case "$C" in *bottom\ 10[67]?*) echo "PASS Corvan on the floor: $C";; *) fail "Corvan not on the floor: $C";; esac
# Each drawn in a view of his own that moves with him: a burst of shots
# while they walk shows both in every one, and neither with a trail.
mkdir -p "$OUT/burst"
for i in $(seq 1 20); do jiggle "$i"; import -window root "$OUT/burst/walk-$(printf %02d "$i").png"; sleep 0.1; done
node "$HERE/burst.mjs" "$OUT"/burst/walk-*.png >"$OUT/burst/check.txt" || { cat "$OUT/burst/check.txt"; fail "the burst of shots shows a drop-out or a trail"; }
echo "PASS both heroes in each of 20 shots, no trails"

xterm -geometry 80x20+500+650 -title bramble-e2e-term >/dev/null 2>&1 & pids+=($!)
sleep 1
TERM_ID=$(xdotool search --name bramble-e2e-term | head -1)
# On its top: a walk or a move there, or a perch line that names it.
ON="\(walk\|move\): .* on window $TERM_ID\|perch: window $TERM_ID"
wait_log "$ON" 120 || fail "nobody got onto the xterm"
sleep 1
shot on-window
WHO=$(grep "$ON" "$LOG" | head -1 | cut -d: -f1)
echo "PASS $WHO on the xterm's top"

xdotool windowmove "$TERM_ID" 1300 150
wait_log "$WHO: .* fall: the window jumped away" 10 || fail "$WHO did not fall when the xterm moved"
sleep 0.2
shot falling
# Corvan steps out of a fall that deep; Jolter drops.
landed="$WHO: .* fall: landed on the floor"
[ "$WHO" = hero-corvan ] && landed="$WHO: .* step down (door): to the floor .*(out of a fall: the window jumped away)"
wait_log "$landed" 10 || fail "$WHO did not land"
echo "PASS $WHO fell when the xterm moved away"

# He walks at about 100 pt/s and rarely stands still for long: the press
# follows him (press.mjs) and comes where his steady track puts him.
dragged=no
shot before-drag
for try in $(seq 1 20); do
  jiggle "$try"
  P=$(node "$HERE/press.mjs" 15) || continue
  X=${P%% *} R=${P#* }
  Y=${R%% *} V=${R#* }
  # Towards the middle of the screen: xdotool takes no place off it.
  DX=30 DY=40
  [ "$X" -lt 960 ] || DX=-30
  [ "$Y" -lt 540 ] || DY=-40
  for k in 1 2 3 4 5 6 7 8 9 10; do xdotool mousemove $((X + DX * k)) $((Y + DY * k)); sleep 0.05; done
  sleep 0.4
  if grep -q "hero-jolter: .* drag$" "$LOG"; then shot drag; xdotool mouseup 1; dragged=yes; echo "drag on press $try, he was going $V pt/s across"; break; fi
  xdotool mouseup 1; sleep 0.5
done
[ $dragged = yes ] || fail "Jolter was not dragged"
wait_log "hero-jolter: .* fall: let go" 5 || fail "Jolter was not let go"
wait_log "hero-jolter: .* fall: landed on" 10 || fail "Jolter did not land after the drag"
echo "PASS Jolter dragged and dropped"

# A right press on him goes to his page; the web view's own menu (Back,
# Reload, ...) would come as a new override-redirect window, white on screen.
menus() {
  for w in $(xwininfo -root -children | awk '/^ +0x/{print $1}'); do
    xwininfo -id "$w" 2>/dev/null | grep -q "Override Redirect State: yes" &&
      xwininfo -id "$w" 2>/dev/null | grep -q IsViewable && echo "$w"
  done | sort | tr '\n' ' '
}
white() { node "$HERE/find.mjs" "$OUT/$1.png" | awk '/^w /{print $3}'; }
heard() { grep -c "hero-jolter: press button 2" "$LOG" || true; }
# The web view's menu came on some presses only, so several must reach him;
# a press can miss him while he moves, so there are tries to spare.
sleep 2
reached=0
for try in $(seq 1 16); do
  jiggle "$try"
  before=$(menus)
  had=$(heard)
  shot before-right-press
  node "$HERE/press.mjs" 15 3 >/dev/null || continue
  sleep 1
  after=$(menus)
  shot right-press
  xdotool mouseup 3
  # A press that missed him lands on the desktop, whose own menu shows.
  if [ "$(heard)" -gt "$had" ]; then
    [ "$after" = "$before" ] || fail "a right press on Jolter opened a new window over the stage: $before-> $after"
    [ $(( $(white right-press) - $(white before-right-press) )) -lt 12000 ] ||
      fail "a right press on Jolter put a white menu on the screen (see right-press.png)"
    reached=$((reached + 1))
    [ $reached -lt 4 ] || break
  fi
  xdotool key Escape; sleep 1
done
[ $reached -ge 4 ] || fail "only $reached right presses reached Jolter's page"
echo "PASS $reached right presses on Jolter reached his page and opened no menu of the web view's"

# The web process of the stage page and its companions' views dies: the
# page is loaded again and brings both heroes back, each drawn again.
started() { grep -c "$1: .* started: screen" "$LOG" || true; }
j0=$(started hero-jolter) c0=$(started hero-corvan)
gone=0
for p in $(pgrep -g "$app"); do
  case "$(cat "/proc/$p/comm" 2>/dev/null)" in WebKitWebProces*) kill -9 "$p" && gone=$((gone + 1)) ;; esac
done
[ $gone -gt 0 ] || fail "no web process to stop"
back=no
for n in $(seq 1 120); do
  jiggle "$n"
  [ "$(started hero-jolter)" -gt "$j0" ] && [ "$(started hero-corvan)" -gt "$c0" ] && { back=yes; break; }
  sleep 0.5
done
[ $back = yes ] || fail "the heroes did not start again after the web process died"
for _ in 1 2 3 4 5 6; do
  sleep 1.5
  shot after-crash
  J=$(where after-crash j) && C=$(where after-crash c) && break
done
[ -n "${J:-}" ] && [ -n "${C:-}" ] || fail "the heroes are not drawn again after the web process died (see after-crash.png)"
echo "PASS both heroes back after the web process died: $J; $C"
cp "$LOG" "$OUT/stage.log"
