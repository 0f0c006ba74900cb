#!/usr/bin/env bash
# Corvan's frame cost in the real program (WebKitGTK, software GL under
# Xvfb + openbox + xcompmgr) while he lives among three xterms at different
# heights, stepping between them with his doorways, gathers and, for a far
# top, his double: his page's "perf frames" line (p50 and p95 of behaviour
# step plus render per frame, with and without effects open, first half
# against second half, so a cost that grows shows), printed beside Jolter's
# "perf:" line from the same run.
# Usage: bench/corvan-frames.sh <bramble binary>    (about 80 s)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$here/../tests/e2e/common.sh"
isolate "$@"
bin=$(realpath "$1")
pids=()
work=$(mktemp -d)
cleanup() { teardown "$work"; }
trap cleanup EXIT
new_display 96 1920x1080x24
xterm -geometry 80x20+200+700 >/dev/null 2>&1 & pids+=($!)
xterm -geometry 60x10+900+450 >/dev/null 2>&1 & pids+=($!)
xterm -geometry 70x12+1250+150 >/dev/null 2>&1 & pids+=($!)
sleep 1
export HOME="$work"
in_home "$work"
start_group "${run_env[@]}" "$bin" >/dev/null 2>&1
log="$work/data/com.bramble.app/logs/stage.log"
for i in $(seq 100); do
  xdotool mousemove $((300 + i % 5)) 300
  [ -f "$log" ] && grep -q 'hero-corvan: [0-9.]* perf frames' "$log" && grep -q 'hero-jolter: [0-9.]* perf: ' "$log" && break
  sleep 1
done
grep 'hero-corvan: [0-9.]* perf frames' "$log" | sed 's/^/  /' || echo "  no frame line from Corvan's page"
grep 'hero-\(corvan\|jolter\): [0-9.]* perf: ' "$log" | sed 's/^/  /' || echo "  no perf lines from the pages"
echo "  Corvan's moves meanwhile:"
count() { grep -c "$1" "$log" || true; }
echo "    steps: $(count 'hero-corvan: [0-9.]* step \(up\|down\|beside\)')"
echo "    power plays (gathers): $(count 'hero-corvan: [0-9.]* power play: .* in place')"
echo "    swaps (the double): $(count 'hero-corvan: [0-9.]* shadow swap: the double rises')"
