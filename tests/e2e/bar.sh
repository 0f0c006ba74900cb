#!/usr/bin/env bash
# The real bar window: the tray's "Open Bramble bar" opens it, it docks at
# the bottom of the work area where the placement rules put it, turns
# upright and flat again, opens again from the tray after it was closed, and
# a drag with the pointer moves it and remembers where it was left.
# Usage: bar.sh <program> [screenshot.png]
set -euo pipefail
. "$(dirname "$0")/common.sh"
isolate "$@"
program=$(realpath "$1")
shot=${2:-}
work=$(mktemp -d)
pids=()
cleanup() { teardown "$work"; }
trap cleanup EXIT
die() { echo "bar: $*" >&2; [ -f "$work/log" ] && grep -v -i dbus "$work/log" >&2; exit 1; }
ensure_display

start_beside_tray "$program" "$work" || die "no tray icon"
# The tray menu's second item: "Open Bramble bar". Sets `bar`.
open_bar() {
  # The pointer rests on the icon before the click, as a hand's would: left
  # over a companion (Toffee stands where the bar was closed), the stage
  # takes every click until its next tick sees the pointer gone.
  xdotool mousemove $((X + WIDTH / 2)) $((Y + HEIGHT / 2))
  sleep 0.3
  xdotool click 1
  sleep 0.8
  xdotool key Down Down Return
  bar=""
  for _ in $(seq 100); do
    bar=$(xdotool search --onlyvisible --name '^Bramble team$' 2>/dev/null | head -1) && [ -n "$bar" ] && break
    sleep 0.2
  done
  [ -n "$bar" ] || die "the bar did not show$1"
  sleep 1  # the page measures itself, then docks
}
open_bar ""

geometry() { xwininfo -id "$bar" | awk '/Absolute upper-left X/{x=$NF} /Absolute upper-left Y/{y=$NF} /Width/{w=$NF} /Height/{h=$NF} END{print x, y, w, h}'; }
read -r bx by bw bh < <(geometry)
read -r wx wy ww wh < <(xprop -root _NET_WORKAREA | sed 's/.*= //; s/,//g' | awk '{print $1, $2, $3, $4}')
# Bottom dock, scale 1: 82 px thick, centred, its centre line 53 px above the
# work area's bottom.
[ "$bh" -eq 82 ] || die "bar is $bw x $bh, not 82 thick"
want_x=$(( wx + (ww - bw) / 2 ))
want_y=$(( wy + wh - 53 - 41 ))
[ $(( bx - want_x )) -le 1 ] && [ $(( want_x - bx )) -le 1 ] && [ "$by" -eq "$want_y" ] ||
  die "bar at $bx,$by; the work area $wx,$wy ${ww}x$wh puts it at $want_x,$want_y"
hints() { xprop -id "$bar" WM_NORMAL_HINTS | awk '/minimum size/{a=$5" "$7} /maximum size/{b=$5" "$7} END{print a" / "b}'; }
# The window's size hints follow its size both ways.
fits() {
  read -r bx by bw bh < <(geometry)
  [ "$(hints)" = "$bw $bh / $bw $bh" ] || die "$1: a $bw x $bh bar has size hints $(hints)"
  want_x=$(( wx + (ww - bw) / 2 ))
  [ $(( bx - want_x )) -le 1 ] && [ $(( want_x - bx )) -le 1 ] && [ "$by" -eq "$want_y" ] ||
    die "$1: bar at $bx,$by, not centred at $want_x,$want_y"
}
fits "docked"
home_w=$bw
# A click at $1 px from the bar's left end, until its width is no longer $2
# (a loaded display can be slow to paint the page that takes the click).
click_until_resized() {
  local from=$2
  for _ in 1 2 3; do
    xdotool mousemove $(( bx + $1 )) $(( by + 41 )) click 1
    for _ in $(seq 25); do
      sleep 0.2
      read -r _ _ bw _ < <(geometry)
      [ "$bw" -ne "$from" ] && { sleep 0.5; return 0; }
    done
  done
}
# The home page's "+" opens the wider Brambles page; its back arrow shrinks the bar again.
click_until_resized 212 "$home_w"
fits "Brambles page"
[ "$bw" -gt "$home_w" ] || die "the Brambles page left the bar at $bw wide"
wide_w=$bw
click_until_resized 39 "$wide_w"
fits "back home"
[ "$bw" -eq "$home_w" ] || die "back home from a $wide_w wide page the bar is $bw wide, not $home_w"

# Keys walk the bar's pages: home → More → Settings → More settings → Bar →
# Upright; the bar then stands on the work area's left edge, centred.
keys() { xdotool key "$@"; sleep 1; }
keys End Left Return
keys Return
keys End Left Return
keys Right Right Return
keys Right Return
read -r bx by bw bh < <(geometry)
[ "$(hints)" = "$bw $bh / $bw $bh" ] || die "upright: a $bw x $bh bar has size hints $(hints)"
want_y=$(( wy + (wh - bh) / 2 ))
[ "$bw" -eq 82 ] && [ "$bh" -gt 82 ] && [ "$bx" -eq $(( wx + 53 - 41 )) ] &&
  [ $(( by - want_y )) -le 1 ] && [ $(( want_y - by )) -le 1 ] ||
  die "upright: a $bw x $bh bar at $bx,$by, not 82 wide at $(( wx + 12 )),$want_y"
up_h=$bh
# Back on More settings with Bar in focus: Bar → Flat.
keys Return
keys Return
want_y=$(( wy + wh - 53 - 41 ))
fits "flat again"
# Closed with its last button, then opened again from the tray.
keys End Return
for _ in $(seq 25); do xdotool search --onlyvisible --name '^Bramble team$' >/dev/null 2>&1 || break; sleep 0.2; done
open_bar " again after it was closed"
fits "opened again"
[ "$bw" -eq "$home_w" ] || die "opened again, the bar is $bw wide, not $home_w"

# The first paint under a software-rendered display can take seconds.
[ -n "$shot" ] && { sleep 8; mkdir -p "$(dirname "$shot")"; import -window root "$shot"; }

# Press on the bar's left end, pull it up and right, let go.
px=$(( bx + 8 )) py=$(( by + 41 ))
xdotool mousemove "$px" "$py" mousedown 1
for i in $(seq 1 20); do xdotool mousemove $(( px + i * 15 )) $(( py - i * 20 )); sleep 0.03; done
sleep 0.3
xdotool mouseup 1
sleep 1
read -r nx ny nw nh < <(geometry)
dx=$(( nx - bx )) dy=$(( ny - by ))
[ "$dx" -ge 290 ] && [ "$dx" -le 310 ] && [ "$dy" -le -390 ] && [ "$dy" -ge -410 ] ||
  die "after a drag by 300,-400 the bar moved by $dx,$dy"
saved="$work/config/com.bramble.app/bar-place.json"
[ -f "$saved" ] || die "no $saved after the drop"
echo "bar: docked at $bx,$by (${bw}x$bh, $wide_w wide on the Brambles page and back, 82x$up_h upright, flat again and opened again), dragged to $nx,$ny, saved $(cat "$saved")"
