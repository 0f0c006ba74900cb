#!/usr/bin/env bash
# The real bar window: the tray's "Open Bramble bar" opens it, it docks at
# the bottom of the work area where the placement rules put it, and a drag
# with the pointer moves it and remembers where it was left.
# Usage: bar.sh <program> [screenshot.png]
set -euo pipefail
program=$(realpath "$1")
shot=${2:-}
work=$(mktemp -d)
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; wait "$p" 2>/dev/null || true; done
  # The web view's helpers may still be writing their caches there.
  sleep 0.5
  rm -rf "$work" 2>/dev/null || true
}
trap cleanup EXIT
die() { echo "bar: $*" >&2; [ -f "$work/log" ] && grep -v -i dbus "$work/log" >&2; exit 1; }
. "$(dirname "$0")/common.sh"
ensure_display

start_beside_tray "$program" "$work" || die "no tray icon"
xdotool mousemove $((X + WIDTH / 2)) $((Y + HEIGHT / 2)) click 1
sleep 0.8
# The second item: "Open Bramble bar".
xdotool key Down Down Return

bar=""
for _ in $(seq 100); do
  bar=$(xdotool search --onlyvisible --name '^Bramble team$' 2>/dev/null | head -1) && [ -n "$bar" ] && break
  sleep 0.2
done
[ -n "$bar" ] || die "the bar did not show"
sleep 1  # the page measures itself, then docks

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
echo "bar: docked at $bx,$by (${bw}x$bh), dragged to $nx,$ny, saved $(cat "$saved")"
