#!/usr/bin/env bash
# Which way of hosting a small companion picture costs least on a GPU-less
# desktop (Xvfb 1920x1080 + openbox + xcompmgr, software GL, one llvmpipe
# thread as the program sets): two small WebGL canvases walking, drawn
#   none     not at all: the idle full-screen window alone (the floor),
#   full     by the page of one full-screen transparent window,
#   frames   each by its own full-screen frame inside that page (as today),
#   small    each by a frame its own size, moved by that page,
#   views    each in a web view its own size inside that window,
#   windows  each in a small transparent window of its own,
# printed beside xsnow in the same run. Each row: the tree's share of one
# core, its PSS, the pictures drawn per second (both canvases), the CPU
# each drawn picture cost, the pictures shown per second (the damage the X
# server reports, over the stage or over each patch) and the X server's
# share. The machine's other load changes how many pictures get drawn, so
# the cost per drawn picture is the figure to compare.
# Usage: bench/patches.sh <bramble_bench_patches> <bramble_bench_frames> [seconds, default 20]
# (BENCH_MODES="full windows" runs only those.)
set -euo pipefail
bench=$(realpath "$1")
frames=$(realpath "$2")
seconds=${3:-20}
three=$(realpath "$(dirname "$(realpath "$0")")/../node_modules/three/build/three.module.js")
xsnow=$(command -v xsnow || echo /usr/games/xsnow)
[ -x "$xsnow" ] || { echo "$xsnow is not installed" >&2; exit 1; }

pids=()
work=$(mktemp -d)
cleanup() { for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; wait "$p" 2>/dev/null || true; done; rm -rf "$work"; }
trap cleanup EXIT
. "$(dirname "$(realpath "$0")")/../tests/e2e/common.sh"
new_display 96
xserver=${pids[0]}
xterm -geometry 80x20+500+650 >/dev/null 2>&1 & pids+=($!)
export LP_NUM_THREADS=1

drawn() { awk '$1 == "drawn" { n = $2 } END { print n + 0 }' "$work/ids"; }
tree() { echo "$1"; for c in $(cat /proc/"$1"/task/*/children 2>/dev/null); do tree "$c"; done; }
cpu_us() { for p in $(tree "$1"); do cat /proc/"$p"/task/*/schedstat 2>/dev/null; done | awk '{ s += $1 } END { printf "%d", s / 1000 }'; }
pss_mib() { for p in $(tree "$1"); do awk '/^Pss:/ { print $2 }' /proc/"$p"/smaps_rollup 2>/dev/null; done | awk '{ s += $1 } END { printf "%.0f", s / 1024 }'; }

printf '%-12s %9s %9s %9s %11s %16s %10s\n' "over ${seconds} s" cpu_% pss_MiB drawn/s ms/drawn shown_fps xserver_%
# pid label [windows whose pictures are counted]
measure() {
  local pid=$1 label=$2 c0 c1 x0 x1 d0 d1 shown="" counters=() i=0
  shift 2
  for w in "$@"; do "$frames" "$w" "$seconds" >"$work/frames.$i" & counters+=($!); i=$((i + 1)); done
  c0=$(cpu_us "$pid"); x0=$(cpu_us "$xserver"); d0=$(drawn)
  sleep "$seconds"
  c1=$(cpu_us "$pid"); x1=$(cpu_us "$xserver"); d1=$(drawn)
  for c in "${counters[@]}"; do wait "$c" || true; done
  for ((j = 0; j < i; j++)); do shown+="$(awk '$1 == "frames_per_second" { printf "%.1f", $2 }' "$work/frames.$j") "; done
  local rate="-" per="-"
  if [ "$d1" -gt "$d0" ]; then
    rate=$(printf '%.1f' "$(echo "($d1 - $d0) / $seconds" | bc -l)")
    per=$(printf '%.1f' "$(echo "($c1 - $c0) / 1000 / ($d1 - $d0)" | bc -l)")
  fi
  printf '%-12s %9.1f %9s %9s %11s %16s %10.1f\n' "$label" "$(echo "($c1 - $c0) / ($seconds * 10000)" | bc -l)" "$(pss_mib "$pid")" \
    "$rate" "$per" "${shown:--}" "$(echo "($x1 - $x0) / ($seconds * 10000)" | bc -l)"
}

for mode in ${BENCH_MODES:-none full frames small views windows}; do
  "$bench" "$mode" "$three" >"$work/ids" 2>"$work/err" & prog=$!
  pids+=($prog)
  for _ in $(seq 50); do [ -s "$work/ids" ] && break; sleep 0.2; done
  sleep 6
  # Every mode but windows shows on the stage; windows counts each patch.
  if [ "$mode" = windows ]; then
    mapfile -t wins < <(awk '$1 == "patch" { print $2 }' "$work/ids")
  else
    mapfile -t wins < <(awk '$1 == "stage" { print $2 }' "$work/ids")
  fi
  measure "$prog" "$mode" "${wins[@]}"
  kill "$prog"; wait "$prog" 2>/dev/null || true
  sleep 1
done

"$xsnow" >/dev/null 2>&1 & snow=$!
pids+=($snow)
sleep 3
measure "$snow" "xsnow"
