#!/usr/bin/env bash
# The stage window over real xterms under a window manager and a compositor:
# the page receives stageWindows whose boxes are the xterms' frames as
# xwininfo sees them, a press outside the page's body box reaches the xterm
# below, one inside it reaches the page, and a screenshot shows what the page
# drew over the xterms with the xterms showing through elsewhere.
# Usage: stage_desktop.sh <bramble_stage_harness>
set -euo pipefail
harness=$(realpath "$1")
work=$(mktemp -d)
pids=()
cleanup() {
  wmctrl -n 1 2>/dev/null || true
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; wait "$p" 2>/dev/null || true; done
  # The web view's helpers can still be writing in it for a moment.
  rm -rf "$work" 2>/dev/null || true
}
trap cleanup EXIT
die() {
  echo "stage desktop: $*" >&2
  [ -f "$work/page.log" ] && tail -n 20 "$work/page.log" >&2
  exit 1
}

. "$(dirname "$0")/common.sh"
ensure_display
read -r sw sh < <(xdpyinfo | awk '/dimensions:/ { split($2, d, "x"); print d[1], d[2] }')

# Two xterms, B partly under the page's body box (page points x 1500..1700,
# y 200..400, so pixels 1500..1700 by (sh-400)..(sh-200)).
export HOME="$work"
xterm -xrm 'XTerm*background: white' -geometry 80x24+200+150 -title perch-a & pids+=($!)
xterm -xrm 'XTerm*background: white' -geometry 60x20+1300+$((sh - 600)) -title perch-b & pids+=($!)
a=$(find_named '^perch-a$') || die "no window perch-a"
b=$(find_named '^perch-b$') || die "no window perch-b"
sleep 1

LOCALAPPDATA="$work/local" APPDATA="$work/roaming" "$harness" 60 >"$work/page.log" 2>"$work/harness.err" & pids+=($!)
# Wait for a windows list that holds both xterms.
for _ in $(seq 100); do
  if grep '^PAGE windows ' "$work/page.log" 2>/dev/null | tail -n1 | grep -q "\"id\":$a," &&
    grep '^PAGE windows ' "$work/page.log" | tail -n1 | grep -q "\"id\":$b,"; then break; fi
  sleep 0.2
done
last=$(grep '^PAGE windows ' "$work/page.log" | tail -n1 | sed 's/^PAGE windows //') || true
[ -n "$last" ] || { cat "$work/harness.err" >&2; die "no stageWindows arrived"; }

# The window manager's frame around a client: its ancestor just below the root.
root=$(xwininfo -root | awk '/Window id:/ {print $4}')
frame() {
  local w=$1 parent
  while parent=$(xwininfo -tree -id "$w" | awk '/Parent window id:/ {print $4}') && [ "$parent" != "$root" ]; do
    w=$parent
  done
  xwininfo -id "$w" | awk '/Absolute upper-left X/ {x=$NF} /Absolute upper-left Y/ {y=$NF}
    /Width:/ {w=$NF} /Height:/ {h=$NF} END {print x, y, w, h}'
}
# Whether a stageWindows list holds the window with its frame's box (page
# points, y up), or, with "absent", does not hold it at all.
box_of() {
  local fx fy fw fh
  read -r fx fy fw fh < <(frame "$1")
  echo "[$1,$fx,$((fx + fw)),$((sh - fy)),$((sh - fy - fh))]"
}
holds() {
  node -e '
    const [list, want, absent] = [JSON.parse(process.argv[1]), JSON.parse(process.argv[2]), process.argv[3]];
    const w = list.find((x) => x.id === want[0]);
    if (absent) process.exit(w ? 1 : 0);
    const got = w && [w.id, w.x0, w.x1, w.top, w.bottom];
    if (!w || w.app !== "" || JSON.stringify(got) !== JSON.stringify(want)) process.exit(1);
  ' "$1" "$2" "${3:-}"
}
# Waits up to 5 s for a stageWindows list with window $1 at its frame (which
# may still be settling), or, with "absent", without it.
wait_list() {
  local list
  for _ in $(seq 50); do
    list=$(grep '^PAGE windows ' "$work/page.log" | tail -n1 | sed 's/^PAGE windows //')
    holds "$list" "$(box_of "$1")" "${2:-}" && return 0
    sleep 0.1
  done
  echo "last list: $list, frame $(box_of "$1")" >&2
  return 1
}
for id in "$a" "$b"; do
  holds "$last" "$(box_of "$id")" || die "window $id: $last is not $(box_of "$id")"
done
echo "stage desktop: stageWindows boxes match xwininfo frames"
for _ in $(seq 30); do grep -q '^PAGE frame wasm' "$work/page.log" && break; sleep 0.1; done
grep -q '^PAGE wasm yes' "$work/page.log" || die "WebAssembly does not compile in the stage page"
grep -q '^PAGE frame wasm yes' "$work/page.log" || die "WebAssembly does not compile in a frame of the stage page"
grep -q '^PAGE blob image yes' "$work/page.log" || die "a blob: image does not load in the stage page"
echo "stage desktop: the stage window's policy lets WebAssembly compile and blob: images load, frames included"

# Moved by the window manager: the next reading has the new frame.
xdotool windowmove --sync "$a" 260 210
sleep 0.3
wait_list "$a" || die "the moved xterm's new frame never arrived"
echo "stage desktop: a moved window arrives with its new frame"

# A press outside the body box goes through the stage to xterm B.
xdotool windowactivate --sync "$a"
read -r bx by bw bh < <(frame "$b")
xdotool mousemove $((bx + 40)) $((by + bh - 40))
sleep 0.5
xdotool click 1
sleep 0.5
[ "$(xdotool getactivewindow)" = "$b" ] || die "the press outside the body box did not reach the xterm below"
grep -q '^PAGE press' "$work/page.log" && die "the page got the press meant for the xterm"
echo "stage desktop: a press outside the body box reached the xterm below"

# A press inside the body box is the page's, and the xterm keeps the focus.
xdotool windowactivate --sync "$a"
xdotool mousemove 1600 $((sh - 300))
sleep 0.5
xdotool click 1
sleep 0.5
grep -q '^PAGE press 1600 300' "$work/page.log" || die "the page did not get the press on its body box"
[ "$(xdotool getactivewindow)" = "$a" ] || die "the press on the body box reached a window below"
echo "stage desktop: a press on the body box reached the page"

# Move the pointer off the box so the stage lets clicks through again, then
# look at the screen: red over the xterms' top edges, green body box, white
# xterm inside.
xdotool mousemove 10 10
sleep 0.5
import -window root "$work/shot.png"
pixel() { convert "$work/shot.png" -format "%[pixel:p{$1,$2}]" info:; }
read -r ax ay aw ah < <(frame "$a")
top=$(pixel $((ax + aw / 2)) $((ay + 2)))
inside=$(pixel $((ax + aw / 2)) $((ay + ah / 2 + 7)))
body=$(pixel 1600 $((sh - 300)))
case "$top" in srgb\(255,0,0\)|red) ;; *) die "top edge of xterm A is $top, not the page's red" ;; esac
case "$body" in srgb\(0,255,0\)|lime) ;; *) die "the body box is $body, not the page's green" ;; esac
case "$inside" in srgb\(255,255,255\)|white|srgb\(0,0,0\)|black) ;; *) die "inside xterm A is $inside" ;; esac
[ "$inside" = "srgb(0,0,0)" ] || [ "$inside" = "black" ] && {
  # Black is xterm text or an opaque stage; the row below a text line is white.
  inside=$(pixel $((ax + aw - 20)) $((ay + ah - 12)))
  case "$inside" in srgb\(255,255,255\)|white) ;; *) die "xterm A does not show through the stage ($inside)" ;; esac
}
echo "stage desktop: the screenshot shows the page's marks over the xterms, which show through elsewhere"

# Minimised, and on another desktop: no perch; back: a perch again.
xdotool windowminimize --sync "$b"
wait_list "$b" absent || die "a minimised xterm is still listed"
xdotool windowactivate --sync "$b"
wait_list "$b" || die "the restored xterm is not listed again"
wmctrl -n 2
wmctrl -i -r "$b" -t 1
wait_list "$b" absent || die "an xterm on another desktop is still listed"
wait_list "$a" || die "the xterm on this desktop went missing"
echo "stage desktop: minimised windows and windows on another desktop are no perches"
