#!/usr/bin/env bash
# What the companions cost on a GPU-less desktop (Xvfb 1920x1080 + openbox +
# xcompmgr, software GL): the whole program's process tree with Jolter and
# Corvan out, each alone and both together (Toffee and Pipa out beside them),
# then Toffee and Pipa, then Pipa alone, printed beside xsnow and
# xpenguins measured on the same desktop in the same run. Each row: the
# tree's share of one core, its PSS at the end, the pictures the window
# actually showed per second and the X server's share over the same time.
# Runs in a network namespace and a home of its own.
# Usage: bench/stage-cost.sh <bramble binary> <bramble_bench_frames> [seconds, default 30]
set -euo pipefail
if [ -z "${BRAMBLE_BENCH_NETNS:-}" ]; then
  exec unshare -n env BRAMBLE_BENCH_NETNS=1 bash -c 'ip link set lo up; exec "$0" "$@"' "$(realpath "$0")" "$@"
fi
bin=$(realpath "$1")
frames=$(realpath "$2")
seconds=${3:-30}
xsnow=$(command -v xsnow || echo /usr/games/xsnow)
xpenguins=$(command -v xpenguins || echo /usr/games/xpenguins)
for p in "$xsnow" "$xpenguins"; do [ -x "$p" ] || { echo "$p is not installed" >&2; exit 1; }; done

pids=()
work=$(mktemp -d)
cleanup() { for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; wait "$p" 2>/dev/null || true; done; rm -rf "$work"; }
trap cleanup EXIT
. "$(dirname "$(realpath "$0")")/../tests/e2e/common.sh"
new_display 97
xserver=${pids[0]}
xterm -geometry 80x20+500+650 >/dev/null 2>&1 & pids+=($!)

tree() { echo "$1"; for c in $(cat /proc/"$1"/task/*/children 2>/dev/null); do tree "$c"; done; }
# CPU time of a process tree in microseconds, from the scheduler's own count.
cpu_us() { for p in $(tree "$1"); do cat /proc/"$p"/task/*/schedstat 2>/dev/null; done | awk '{ s += $1 } END { printf "%d", s / 1000 }'; }
pss_mib() { for p in $(tree "$1"); do awk '/^Pss:/ { print $2 }' /proc/"$p"/smaps_rollup 2>/dev/null; done | awk '{ s += $1 } END { printf "%.0f", s / 1024 }'; }

printf '%-26s %9s %9s %12s %10s\n' "over ${seconds} s" cpu_% pss_MiB shown_fps xserver_%
# pid label [window whose pictures are counted]
measure() {
  local c0 c1 x0 x1 shown="-" counter=""
  [ -n "${3:-}" ] && { "$frames" "$3" "$seconds" >"$work/frames" & counter=$!; }
  c0=$(cpu_us "$1"); x0=$(cpu_us "$xserver")
  # A pointer that moves now and then keeps the user "present".
  for i in $(seq "$seconds"); do xdotool mousemove $((200 + i % 5)) 200; sleep 1; done
  c1=$(cpu_us "$1"); x1=$(cpu_us "$xserver")
  if [ -n "$counter" ]; then wait "$counter" || true; shown=$(awk '$1 == "frames_per_second" { print $2 }' "$work/frames"); fi
  printf '%-26s %9.1f %9s %12s %10.1f\n' "$2" "$(echo "($c1 - $c0) / ($seconds * 10000)" | bc -l)" "$(pss_mib "$1")" \
    "$shown" "$(echo "($x1 - $x0) / ($seconds * 10000)" | bc -l)"
}

export BRAMBLE_ARENA=0
start_beside_tray "$bin" "$work" || { echo "no tray icon" >&2; cat "$work/log" >&2; exit 1; }
prog=$app
log="$work/data/com.bramble.app/logs/stage.log"
stage=$(find_named '^Bramble stage$') || { echo "no stage window" >&2; exit 1; }
# The tray menu's companion submenus by keys: Jolter is the third item from
# the top, Corvan the last before the separator and "Quit Bramble".
jolter_keys=(Down Down Down)
corvan_keys=(Up Up)
toggle() { # keys of the submenu: its last item puts away or brings back
  xdotool mousemove $((X + WIDTH / 2)) $((Y + HEIGHT / 2)) click 1
  sleep 0.7
  xdotool key "$@" Right Up Return
  sleep 0.5
}
wait_started() {
  for _ in $(seq 60); do
    c=$(grep -c "$1" "$log" 2>/dev/null) || true
    [ "${c:-0}" -ge "$2" ] && return 0
    sleep 0.5
  done
  echo "  (not seen in the stage log: $1)" >&2
}
wait_started ': [0-9.]* started: screen' 2
sleep 5
measure "$prog" "bramble, both heroes" "$stage"
toggle "${corvan_keys[@]}"
sleep 3
measure "$prog" "bramble, Jolter alone" "$stage"
toggle "${corvan_keys[@]}"
toggle "${jolter_keys[@]}"
sleep 8
measure "$prog" "bramble, Corvan alone" "$stage"
# Corvan away too: Toffee and Pipa are the ones left out.
toggle "${corvan_keys[@]}"
sleep 8
measure "$prog" "bramble, Toffee and Pipa" "$stage"
# Pipa alone: her canvas, the size of the box around her, following her.
toffee_keys=(Down Down Down Down Down)
toggle "${toffee_keys[@]}"
sleep 8
measure "$prog" "bramble, Pipa alone" "$stage"
grep 'bluebird: [0-9.]* perf:' "$log" | tail -1 | sed 's/^/  her own timings: /'
grep -c 'frame added' "$log" | sed 's/^/  frames added in the stage log: /'
kill "$prog"; wait "$prog" 2>/dev/null || true

"$xsnow" >/dev/null 2>&1 & snow=$!
pids+=($snow)
sleep 3
measure "$snow" "xsnow"
kill "$snow"; wait "$snow" 2>/dev/null || true
"$xpenguins" -q >/dev/null 2>&1 & peng=$!
pids+=($peng)
sleep 3
measure "$peng" "xpenguins"
