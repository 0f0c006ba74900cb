#!/usr/bin/env bash
# What the companions cost on a GPU-less desktop (Xvfb 1920x1080 + openbox +
# xcompmgr, software GL): the whole program's process tree with all four
# companions out, the two heroes together, each companion truly alone (the
# others put away from the tray), nobody out, and Toffee with Pipa, printed
# beside xsnow and xpenguins measured on the same desktop in the same run. Each row: the
# tree's share of one core, its PSS at the end, the pictures the window
# actually showed per second and the X server's share over the same time.
# Runs in a network namespace and a home of its own.
# Usage: bench/stage-cost.sh <bramble binary> <bramble_bench_frames> [seconds, default 30]
#   BENCH_ROWS="toffee pipa" measures only those rows (xsnow and xpenguins always).
set -euo pipefail
if [ -z "${BRAMBLE_BENCH_NETNS:-}" ]; then
  exec unshare -n env BRAMBLE_BENCH_NETNS=1 bash -c 'ip link set lo up; exec "$0" "$@"' "$(realpath "$0")" "$@"
fi
bin=$(realpath "$1")
frames=$(realpath "$2")
seconds=${3:-30}
. "$(dirname "$(realpath "$0")")/peers.sh"
peers_found

pids=()
work=$(mktemp -d)
cleanup() { for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; wait "$p" 2>/dev/null || true; done; rm -rf "$work"; }
trap cleanup EXIT
. "$(dirname "$(realpath "$0")")/../tests/e2e/common.sh"
new_display 97
xserver=${pids[0]}
xterm -geometry 80x20+500+650 >/dev/null 2>&1 & pids+=($!)

tree() { echo "$1"; for c in $(cat /proc/"$1"/task/*/children 2>/dev/null); do tree "$c"; done; }
# CPU time of a process tree in microseconds: each live process's own, and
# the reaped children's its parent was given, so a web process that ends
# within a window still counts.
tck=$(getconf CLK_TCK)
cpu_us() {
  for p in $(tree "$1"); do sed 's/.*) //' /proc/"$p"/stat 2>/dev/null; done |
    awk -v t="$tck" '{ s += $12 + $13 + $14 + $15 } END { printf "%d", s * 1000000 / t }'
}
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
# The tray menu's companion submenus by keys, in roster order under "Hide
# Brambles" and "Open Bramble bar": Jolter, Pipa, Toffee, then Corvan, the
# last before the separator and "Quit Bramble". Every companion is out at the
# start.
declare -A keys=([jolter]="Down Down Down" [pipa]="Down Down Down Down" [toffee]="Down Down Down Down Down" [corvan]="Up Up")
toggle() { # a companion: its submenu's last item puts it away or brings it back
  local k
  for k in "$@"; do
    xdotool mousemove $((X + WIDTH / 2)) $((Y + HEIGHT / 2)) click 1
    sleep 0.7
    # shellcheck disable=SC2086
    xdotool key ${keys[$k]} Right Up Return
    sleep 0.5
  done
}
wait_started() {
  for _ in $(seq 60); do
    c=$(grep -c "$1" "$log" 2>/dev/null) || true
    [ "${c:-0}" -ge "$2" ] && return 0
    sleep 0.5
  done
  echo "  (not seen in the stage log: $1)" >&2
}
wait_started ': [0-9.]* started: screen' 4
sleep 5
# rows: all, heroes, jolter, corvan, none, pipa, toffee+pipa, toffee; a row
# list in BENCH_ROWS measures only those (in this order all the same).
want() { [ -z "${BENCH_ROWS:-}" ] || [[ " $BENCH_ROWS " == *" $1 "* ]]; }
want all && measure "$prog" "bramble, all four out" "$stage"
toggle toffee pipa
sleep 3
want heroes && measure "$prog" "bramble, both heroes" "$stage"
toggle corvan
sleep 3
want jolter && measure "$prog" "bramble, Jolter alone" "$stage"
toggle corvan jolter
sleep 8
want corvan && measure "$prog" "bramble, Corvan alone" "$stage"
toggle corvan
sleep 3
# With nobody out the stage window is gone; a new one comes with Pipa.
want none && measure "$prog" "bramble, nobody out"
# Pipa alone: her canvas, the size of the box around her, following her.
toggle pipa
sleep 8
stage=$(find_named '^Bramble stage$') || { echo "no stage window" >&2; exit 1; }
want pipa && measure "$prog" "bramble, Pipa alone" "$stage"
grep 'bluebird: [0-9.]* perf:' "$log" | tail -1 | sed 's/^/  her own timings: /' || true
toggle toffee
sleep 8
want toffee+pipa && measure "$prog" "bramble, Toffee and Pipa" "$stage"
toggle pipa
sleep 8
want toffee && measure "$prog" "bramble, Toffee alone" "$stage"
grep 'cat-toffee: [0-9.]* perf:' "$log" | tail -1 | sed 's/^/  her own timings: /' || true
grep -c 'frame added' "$log" | sed 's/^/  frames added in the stage log: /' || true
kill "$prog"; wait "$prog" 2>/dev/null || true

measure_peers
