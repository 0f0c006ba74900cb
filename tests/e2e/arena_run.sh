#!/usr/bin/env bash
# A solo Perch Run on the real program played to its result with keys alone:
# the arena opens at start in development mode, Tab reaches Play and Return
# presses it; with no arena server the run is an unranked one on a course
# drawn from the pages' seed. D, W and Shift drive the companion, Esc pauses
# and resumes (nothing moves meanwhile), and the run goes on to the flag or
# to the end of its clock; the results then show, with Again in the accent
# red and the practice note. Screenshots go to <artifacts>; look at them.
# Usage: arena_run.sh <program> <artifacts dir>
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
die() { echo "arena run: $*" >&2; [ -f "$work/log" ] && grep -v -i dbus "$work/log" >&2; exit 1; }
ensure_display

in_home "$work"
start_group "${run_env[@]}" BRAMBLE_ARENA=1 BRAMBLE_ARENA_OPEN='wall=day' "$program" >"$work/log" 2>&1
win=$(arena_window 150) || die "the arena window did not show"
read -r wx wy ww wh < <(geometry "$win")
look() { look_at "$1" "$wx" "$wy" "$ww" "$wh"; }
shot() { import -window root "$out/$1.png"; look "$1"; }
# Pixels that differ between two screenshots inside the window (a companion
# may be walking on the desktop around it).
differ() {
  local box="[${ww}x$wh+$wx+$wy]"
  compare -metric AE -fuzz "$3" "$out/$1.png$box" "$out/$2.png$box" null: 2>&1 || true
}

# The menu is the page's own once its chosen cards are ringed in gold: the
# cards are made by its script, after which Play answers.
menu=""
for _ in $(seq 60); do
  sleep 1
  menu=$(shot menu)
  [ "$(field "$menu" accent 2)" -gt 800 ] && [ "$(field "$menu" gold 2)" -gt 200 ] && break
done
[ "$(field "$menu" gold 2)" -gt 200 ] || die "the menu did not come: $menu"
echo "arena run: the menu: $(tr '\n' ' ' <<<"$menu")"

xdotool windowactivate --sync "$win" 2>/dev/null || xdotool windowfocus --sync "$win"
# Play by keys: past the three tabs, the five modes and the four companions.
for _ in $(seq 13); do xdotool key Tab; sleep 0.1; done
xdotool key Return
# The course: the note sheet gives way to the desk, many colours; the
# models load and draw on software GL, which takes a while.
course=""
for _ in $(seq 90); do
  sleep 1
  course=$(shot course)
  drawn "$course" && break
done
drawn "$course" || die "no course drawn after Play: $course"
echo "arena run: the course: $(tr '\n' ' ' <<<"$course")"

# Right with the glide held, a jump now and then; each key is held for some
# frames, as the run samples the keys once per tick and the frames are slow
# on software GL.
hop() {
  for _ in $(seq "$1"); do
    xdotool keydown w
    sleep 0.4
    xdotool keyup w
    sleep 0.4
  done
}
xdotool keydown d keydown shift
hop 6
xdotool keyup d keyup shift
import -window root "$out/ran.png"
changed=$(differ course ran 8%)
[ "${changed%% *}" -gt 500 ] 2>/dev/null || die "nothing moved under the keys ($changed pixels changed)"
echo "arena run: $changed pixels changed under the keys"

# Esc pauses: nothing moves, the clock included, until Esc again.
xdotool key Escape
sleep 1
import -window root "$out/paused.png"
sleep 2
import -window root "$out/paused-later.png"
still=$(differ paused paused-later 2%)
[ "${still%% *}" -lt 50 ] 2>/dev/null || die "the run went on while paused ($still pixels changed)"
xdotool key Escape

# On to the result: the flag, or the run's clock running out.
result=""
for _ in $(seq 100); do
  xdotool keydown d keydown shift
  hop 4
  xdotool keyup d keyup shift
  result=$(shot result)
  if ! drawn "$result" && [ "$(field "$result" accent 2)" -gt 800 ] && [ "$(field "$result" gold 2)" -lt 50 ]; then
    break
  fi
  result=""
done
[ -n "$result" ] || die "the run came to no result"
sleep 1
echo "arena run: the result: $(shot result | tr '\n' ' ')"
echo "arena run: screenshots in $out"
