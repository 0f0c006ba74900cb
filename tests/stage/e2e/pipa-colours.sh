#!/usr/bin/env bash
# Pipa in each colouring on the real stage: from the tray's Pipa submenu she
# is asked for the canary, the crow and the bluebird again; each is worn on
# her branch and screenshotted (look at them).
#
#   tests/stage/e2e/pipa-colours.sh <bramble binary> <artifacts dir> [display number]
set -eu
HERE=$(cd "$(dirname "$0")" && pwd)
. "$HERE/../../e2e/common.sh"
isolate "$@"
BIN=$(realpath "$1")
OUT=$(realpath -m "$2")
mkdir -p "$OUT"
WORK=$(mktemp -d)
pids=()
trap 'teardown "$WORK"' EXIT
trap 'exit 1' INT TERM
new_display "${3:-90}" 1920x1080x24
export HOME="$WORK"
start_beside_tray "$BIN" "$WORK" || { echo "FAIL no tray icon"; cat "$WORK/log"; exit 1; }
LOG="$WORK/data/com.bramble.app/logs/stage.log"
fail() { echo "FAIL $1"; [ -f "$LOG" ] && cp "$LOG" "$OUT/stage.log"; exit 1; }
wait_log() { # pattern seconds [count]
  local n=0
  while [ $n -lt $(($2 * 2)) ]; do
    xdotool mousemove $((300 + (n % 2) * 60)) 300
    [ "$(cat "$LOG" 2>/dev/null | grep -c -- "$1")" -ge "${3:-1}" ] && return 0
    sleep 0.5; n=$((n + 1))
  done
  return 1
}
shot() { import -window root "$OUT/$1.png"; }
where() { node "$HERE/pipa-find.mjs" "$OUT/$1.png" "$2" 1300 0 1920 700 | grep "^p "; }
# The tray menu: Pipa's submenu is the fourth item; in it the colours are the
# fourth to sixth rows.
ask() { # downs in her submenu
  xdotool mousemove $((X + WIDTH / 2)) $((Y + HEIGHT / 2)) click 1
  sleep 0.7
  xdotool key Down Down Down Down Right
  for _ in $(seq "$1"); do xdotool key Down; done
  xdotool key Return
  sleep 0.5
}

wait_log "bluebird: .* flock0: landed on the branch" 40 || fail "Pipa did not land on her branch"
for c in canary:4:yellow crow:5:dark bluebird:3:blue; do
  name=${c%%:*} rest=${c#*:}
  downs=${rest%%:*} look=${rest#*:}
  was=$(grep -c "bluebird: .* bird: colour $name" "$LOG") || true
  ask "$downs"
  wait_log "bluebird: .* bird: colour $name" 15 $((was + 1)) || fail "Pipa was not asked for the $name colouring"
  sleep 1.5
  shot "colour-$name"
  P=$(where "colour-$name" "$look") || true
  case "$P" in p\ 1[6-9]??\ [2-4]??\ *) echo "PASS Pipa wears the $name colouring on her branch: $P";; *) fail "no $name on her branch: $P";; esac
done
grep -q "bluebird: .* command bird colour canary" "$LOG" || fail "the tray's word did not reach her page"
cp "$LOG" "$OUT/stage.log"
