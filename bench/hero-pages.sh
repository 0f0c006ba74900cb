#!/usr/bin/env bash
# The hero pages on a real X display (Xvfb + openbox + xcompmgr, software
# GL): each page's CPU time per behaviour frame and per render (the pages'
# own "perf:" line after 60 s of stepped frames), then the whole program's CPU
# share and memory with Jolter and Corvan out, printed beside xsnow's on the
# same desktop. Jolter's frames are also timed apart (p50, p95) while he
# dances, does a move with props and runs the screen edge: his life brings
# those within a few minutes, so the script waits for a perf line of his that
# has them (perf lines come after 60 s and then every 300 s).
# Usage: bench/hero-pages.sh <bramble binary> [seconds to measure, default 30]
#          [seconds to wait for Jolter's dance and edge-run timings, default 700; 0 skips]
set -euo pipefail
bin=$(realpath "$1")
seconds=${2:-30}
phases=${3:-700}
xsnow=$(command -v xsnow || echo /usr/games/xsnow)
[ -x "$xsnow" ] || { echo "xsnow is not installed (apt-get install xsnow)" >&2; exit 1; }

pids=()
work=$(mktemp -d)
cleanup() { for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; wait "$p" 2>/dev/null || true; done; rm -rf "$work"; }
trap cleanup EXIT
n=96
while [ -e "/tmp/.X$n-lock" ] || [ -e "/tmp/.X11-unix/X$n" ]; do n=$((n + 1)); done
Xvfb ":$n" -screen 0 1920x1080x24 -nolisten tcp >/dev/null 2>&1 & pids+=($!)
export DISPLAY=":$n"
for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
openbox >/dev/null 2>&1 & pids+=($!)
xcompmgr >/dev/null 2>&1 & pids+=($!)
xterm -geometry 80x20+500+650 >/dev/null 2>&1 & pids+=($!)
sleep 1

hz=$(getconf CLK_TCK)
tree() { echo "$1"; for c in $(cat /proc/"$1"/task/*/children 2>/dev/null); do tree "$c"; done; }
# user + system CPU (ms) and resident memory (KiB) of a process and its children.
cpu_ms() { local t=0; for p in $(tree "$1"); do t=$((t + $(awk -v hz="$hz" '{ print int(($14 + $15) * 1000 / hz) }' /proc/"$p"/stat 2>/dev/null || echo 0))); done; echo $t; }
rss_kib() { local t=0; for p in $(tree "$1"); do t=$((t + $(awk '/^VmRSS/ { print $2 }' /proc/"$p"/status 2>/dev/null || echo 0))); done; echo $t; }
measure() { # pid label
  local c0 c1 x0 x1 xs
  xs=${pids[0]}
  c0=$(cpu_ms "$1"); x0=$(cpu_ms "$xs")
  for i in $(seq "$seconds"); do xdotool mousemove $((200 + i % 5)) 200; sleep 1; done
  c1=$(cpu_ms "$1"); x1=$(cpu_ms "$xs")
  printf '%-22s cpu %6.1f %%   X server %6.1f %%   rss %7d KiB\n' "$2" \
    "$(echo "($c1 - $c0) / ($seconds * 10)" | bc -l)" "$(echo "($x1 - $x0) / ($seconds * 10)" | bc -l)" "$(rss_kib "$1")"
}

export HOME="$work" XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data" XDG_STATE_HOME="$work/state" XDG_CACHE_HOME="$work/cache"
"$bin" >/dev/null 2>&1 & prog=$!
pids+=($prog)
log="$work/data/com.bramble.app/logs/stage.log"
sleep 5
measure "$prog" "bramble (2 heroes)"
# The pages report their own timings after 60 s of frames.
for _ in $(seq 90); do
  c=$(grep -c ': [0-9.]* perf: ' "$log" 2>/dev/null) || c=0
  [ "$c" -ge 2 ] && break
  xdotool mousemove 300 300; sleep 1
done
grep ': [0-9.]* perf: ' "$log" | sed 's/^/  /' || echo "  no perf lines from the pages"
if [ "$phases" -gt 0 ]; then
  waited=0
  while [ "$waited" -lt "$phases" ]; do
    grep 'hero-jolter: [0-9.]* perf: .*; dance: .*' "$log" 2>/dev/null | grep -q '; edge run: ' && break
    xdotool mousemove $((300 + waited % 5)) 300; sleep 5; waited=$((waited + 5))
  done
  line=$(grep 'hero-jolter: [0-9.]* perf: ' "$log" | tail -1)
  echo "Jolter's frames by what he does (step and render per frame, ms):"
  echo "$line" | tr ';' '\n' | tail -n +2 | sed 's/^ */  /'
  echo "$line" | grep -q '; dance: ' || echo "  no dance in ${phases} s"
  echo "$line" | grep -q '; edge run: ' || echo "  no edge run in ${phases} s"
fi
kill "$prog"; wait "$prog" 2>/dev/null || true

"$xsnow" >/dev/null 2>&1 & snow=$!
pids+=($snow)
sleep 2
measure "$snow" "xsnow"
