#!/usr/bin/env bash
# A look at the bar page in the real WebKitGTK shell, with the program's own
# bundle, grants and commands: one screenshot per page, for the eye.
#
#   tests/browser/webkit-look.sh <build-dir> [out-dir]   (default test-artifacts/)
#
# Starts its own X display, window manager and compositor, and ends them.
set -euo pipefail
. "$(dirname "$0")/../e2e/common.sh"
isolate "$@"
build=${1:?usage: webkit-look.sh <build-dir> [out-dir]}
out=${2:-test-artifacts}
harness="$build/tests/e2e/bramble_shell_harness"
mkdir -p "$out"

pids=()
home=$(mktemp -d)
cleanup() { teardown "$home"; }
trap cleanup EXIT
new_display 120 1280x800x24
export XDG_CONFIG_HOME="$home/config" XDG_DATA_HOME="$home/data" XDG_CACHE_HOME="$home/cache"
unset APPDATA LOCALAPPDATA

# The first web view of a fresh display takes longer than the wait below;
# start one and let it go so the first screenshot is not a blank window.
"$harness" show team "team.html?page=home" 3 700 82 >/dev/null 2>&1 || true

for page in home brambles pet:bluebird settings; do
  "$harness" show team "team.html?page=$page" 6 700 82 >/dev/null 2>&1 &
  shown=$!
  win=""
  for _ in $(seq 40); do
    win=$(xdotool search --name '^team$' 2>/dev/null | head -1 || true)
    [ -n "$win" ] && break
    sleep 0.1
  done
  sleep 2.5
  # team_place docks the window at the screen's bottom edge; bring it up
  # where the window manager's title bar does not push it off screen.
  [ -n "$win" ] && xdotool windowmove "$win" 100 100
  sleep 0.8
  file="$out/bar-webkit-${page/:/-}.png"
  import -window root -crop 760x150+80+70 +repage "$file"
  echo "$file"
  wait "$shown" || true
done
