#!/usr/bin/env bash
# The real arena window: the tray's "Arena" opens it on the menu (mode and
# companion cards, the red Play); Play starts a Perch Run on a course drawn
# with the companion on it (no arena server answers here, so it is an
# unranked run on a generated course); the companion runs when D is held;
# Esc pauses. In development mode the window opens at start on a proof
# frame with a ghost. Screenshots go to <artifacts>;
# look at them.
# Usage: arena.sh <program> <artifacts dir>
set -euo pipefail
. "$(dirname "$0")/common.sh"
. "$(dirname "$0")/arena_common.sh"
isolate "$@"
program=$(realpath "$1")
out=$(realpath -m "$2")
here=$(cd "$(dirname "$0")" && pwd)
mkdir -p "$out"
work=$(mktemp -d)
pids=()
cleanup() { teardown "$work"; }
trap cleanup EXIT
die() { echo "arena: $*" >&2; [ -f "$work/log" ] && grep -v -i dbus "$work/log" >&2; exit 1; }
ensure_display

start_beside_tray "$program" "$work" BRAMBLE_ARENA= || die "no tray icon"
xdotool mousemove $((X + WIDTH / 2)) $((Y + HEIGHT / 2)) click 1
sleep 0.8
# From the bottom: "Quit Bramble", then (past the separator) "Arena".
xdotool key Up Up Return

win=$(arena_window 100) || die "the arena window did not show"
read -r wx wy ww wh < <(geometry "$win")
[ "$ww" -eq 1280 ] && [ "$wh" -eq 720 ] || die "the arena window is ${ww}x$wh, not 1280x720"
look() { look_at "$1" "$wx" "$wy" "$ww" "$wh"; }

# The menu: Play in the accent red, the chosen mode and companion ringed in gold.
menu=""
for _ in $(seq 30); do
  sleep 1
  import -window root "$out/menu.png"
  menu=$(look menu)
  [ "$(field "$menu" accent 2)" -gt 800 ] && [ "$(field "$menu" gold 2)" -gt 200 ] && break
done
[ "$(field "$menu" accent 2)" -gt 800 ] || die "no Play button on the menu: $menu"
[ "$(field "$menu" gold 2)" -gt 200 ] || die "no chosen cards on the menu: $menu"
echo "arena: the menu: $(tr '\n' ' ' <<<"$menu")"

# Play, where the red is.
xdotool mousemove "$(field "$menu" accent 3)" "$(field "$menu" accent 4)" click 1
# The course: the page's near-black gives way to the desk, many colours; the
# models load and draw on software GL, which takes a while.
course=""
for _ in $(seq 60); do
  sleep 1
  import -window root "$out/course.png"
  course=$(look course)
  drawn "$course" && break
done
drawn "$course" || die "no course drawn after Play: $course"
sleep 5
import -window root "$out/course.png"
course=$(look course)
echo "arena: the course: $(tr '\n' ' ' <<<"$course")"

# Hold D: the companion runs right.
xdotool windowfocus --sync "$win" 2>/dev/null || true
xdotool keydown d
sleep 1.2
xdotool keyup d
sleep 0.5
import -window root "$out/ran.png"
changed=$(compare -metric AE -fuzz 8% "$out/course.png" "$out/ran.png" /dev/null 2>&1 || true)
[ "${changed%% *}" -gt 500 ] 2>/dev/null || die "nothing moved while D was held ($changed pixels changed)"
echo "arena: $changed pixels changed while D was held"

# Esc pauses: the clock stands and the sheet shows.
xdotool key Escape
sleep 1
import -window root "$out/paused.png"
end_group "$app"

# Development mode opens the window at start on a proof frame: Jolter on a
# seeded course with Pipa's ghost beside him.
in_home "$work"
start_group "${run_env[@]}" BRAMBLE_ARENA=1 BRAMBLE_ARENA_OPEN='shot=jolter&seed=1114&tick=240' "$program" >"$work/log" 2>&1
win=$(arena_window 100) || die "development mode opened no arena window"
read -r wx wy ww wh < <(geometry "$win")
proof=""
for _ in $(seq 60); do
  sleep 1
  import -window root "$out/proof.png"
  proof=$(look proof)
  drawn "$proof" && break
done
drawn "$proof" || die "no proof frame drawn: $proof"
sleep 5
import -window root "$out/proof.png"
echo "arena: the proof frame: $(look proof | tr '\n' ' ')"
echo "arena: screenshots in $out"
