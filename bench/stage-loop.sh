#!/usr/bin/env bash
# CPU of the stage loop on a real X display (Xvfb + openbox + xcompmgr):
# per window enumeration and per tick with 1, 50 and 200 other windows, then
# the whole process at its own pace beside xpenguins on the same desktop
# (both with the X server's share during the same time).
# Usage: bench/stage-loop.sh <bramble_bench_stage> [seconds]
set -euo pipefail
bench=$(realpath "$1")
seconds=${2:-10}
command -v xpenguins >/dev/null || { echo "xpenguins is not installed (tools/install-deps.sh --test)" >&2; exit 1; }

pids=()
cleanup() { for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; wait "$p" 2>/dev/null || true; done; }
trap cleanup EXIT
n=95
while [ -e "/tmp/.X$n-lock" ] || [ -e "/tmp/.X11-unix/X$n" ]; do n=$((n + 1)); done
Xvfb ":$n" -screen 0 1920x1080x24 -nolisten tcp >/dev/null 2>&1 & xvfb=$!
pids+=($xvfb)
export DISPLAY=":$n"
for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
openbox >/dev/null 2>&1 & pids+=($!)
xcompmgr >/dev/null 2>&1 & pids+=($!)
sleep 1

# CPU time of a process, all its threads, in microseconds (the scheduler's
# own count: finer than the 10 ms of /proc/PID/stat).
cpu_us() { cat /proc/"$1"/task/*/schedstat 2>/dev/null | awk '{ s += $1 } END { printf "%d", s / 1000 }'; }

printf '%-9s %14s %14s %12s %12s\n' windows enum_cpu_us enum_wall_us tick_cpu_us loop_cpu_%
for count in 1 50 200; do
  "$bench" windows "$count" & maker=$!
  out=$("$bench" measure "$count")
  kill "$maker"; wait "$maker" 2>/dev/null || true
  val() { awk -v k="$1" '$1 == k { print $2 }' <<<"$out"; }
  printf '%-9s %14s %14s %12s %12s\n' "$count" "$(val enumeration_cpu_us)" "$(val enumeration_wall_us)" \
    "$(val tick_cpu_us)" "$(val loop_cpu_percent)"
done

# At their own pace for the same time, with 50 windows on the desktop; each
# is measured from one second after its start.
"$bench" windows 50 & maker=$!
pids+=($maker)
sleep 1
"$bench" pace $((seconds + 2)) & loop=$!
sleep 1
l0=$(cpu_us "$loop") x0=$(cpu_us "$xvfb")
sleep "$seconds"
l1=$(cpu_us "$loop") x1=$(cpu_us "$xvfb")
wait "$loop" || true
xpenguins -q >/dev/null 2>&1 & peng=$!
pids+=($peng)
sleep 1
p0=$(cpu_us "$peng") x2=$(cpu_us "$xvfb")
sleep "$seconds"
p1=$(cpu_us "$peng") x3=$(cpu_us "$xvfb")
kill "$peng"
ms() { awk -v us="$1" 'BEGIN { printf "%.1f", us / 1000 }'; }
echo
printf '%-22s %12s %16s\n' "over ${seconds} s, 50 windows" "process_ms" "x_server_ms"
printf '%-22s %12s %16s\n' "stage loop" "$(ms $((l1 - l0)))" "$(ms $((x1 - x0)))"
printf '%-22s %12s %16s\n' "xpenguins" "$(ms $((p1 - p0)))" "$(ms $((x3 - x2)))"
