#!/usr/bin/env bash
# Where the program's memory goes on a GPU-less desktop (Xvfb 1920x1080 +
# openbox + xcompmgr, software GL): each process of its tree (the UI process,
# the web process, the network process) with its PSS, its private memory and
# the mappings that hold most of it; with all four companions out, after two
# are put away, with the stage hidden, each companion alone in a new web
# process, and Jolter and Corvan together; then the private memory sampled
# while those two stay out, for its growth; xsnow's on the same desktop in the
# same run beside it. Runs in a network namespace and a home of its own.
# Usage: bench/stage-memory.sh <bramble binary> [minutes of growth, default 3]
set -euo pipefail
if [ -z "${BRAMBLE_BENCH_NETNS:-}" ]; then
  exec unshare -n env BRAMBLE_BENCH_NETNS=1 bash -c 'ip link set lo up; exec "$0" "$@"' "$(realpath "$0")" "$@"
fi
bin=$(realpath "$1")
minutes=${2:-3}
xsnow=$(command -v xsnow || echo /usr/games/xsnow)
[ -x "$xsnow" ] || { echo "$xsnow is not installed" >&2; exit 1; }

pids=()
work=$(mktemp -d)
. "$(dirname "$(realpath "$0")")/../tests/e2e/common.sh"
trap 'teardown "$work"' EXIT
new_display 97
xterm -geometry 80x20+500+650 >/dev/null 2>&1 & pids+=($!)

# The program's processes: its group (the web processes join it).
members() { pgrep -g "$1" 2>/dev/null || true; }
kib() { awk -v k="$2" '$1 == k":" { s += $2 } END { printf "%d", s }' /proc/"$1"/smaps_rollup 2>/dev/null || echo 0; }
name_of() { basename "$(tr '\0' ' ' </proc/"$1"/cmdline 2>/dev/null | cut -d' ' -f1)"; }
# The mappings holding most of a process's PSS, by file, or by kind where
# there is none (heap, anonymous, GPU buffers...).
top_maps() {
  awk '
    /^[0-9a-f]+-[0-9a-f]+ / { name = (NF >= 6) ? $6 : "[anonymous]"; sub(".*/", "", name); next }
    /^Pss:/ { pss[name] += $2 }
    END { for (n in pss) if (pss[n] >= 4096) printf "%d %s\n", pss[n] / 1024, n }
  ' /proc/"$1"/smaps 2>/dev/null | sort -rn | head -6 | awk '{ printf "%s%s %s", (NR > 1 ? ", " : ""), $2, $1 } END { print "" }'
}
total_mib() {
  local s=0 p
  for p in $(members "$1"); do s=$((s + $(kib "$p" "$2"))); done
  echo $((s / 1024))
}
private_mib() {
  local s=0 p
  for p in $(members "$1"); do s=$((s + $(kib "$p" Private_Clean) + $(kib "$p" Private_Dirty))); done
  echo $((s / 1024))
}

report() { # label group
  printf '%s: PSS %s MiB, private %s MiB\n' "$1" "$(total_mib "$2" Pss)" "$(private_mib "$2")"
  local p
  for p in $(members "$2"); do
    printf '  %-22s pss %5d private %5d  | %s\n' "$(name_of "$p")" $(($(kib "$p" Pss) / 1024)) \
      $((($(kib "$p" Private_Clean) + $(kib "$p" Private_Dirty)) / 1024)) "$(top_maps "$p")"
  done
}

start_beside_tray "$bin" "$work" || { echo "no tray icon" >&2; cat "$work/log" >&2; exit 1; }
prog=$app
log="$work/data/com.bramble.app/logs/stage.log"
find_named '^Bramble stage$' >/dev/null || { echo "no stage window" >&2; exit 1; }
wait_started() { # pattern count
  for _ in $(seq 120); do
    c=$(grep -c "$1" "$log" 2>/dev/null) || true
    [ "${c:-0}" -ge "$2" ] && return 0
    sleep 0.5
  done
  echo "  (not seen in the stage log: $1)" >&2
}
# The tray menu's companion submenus by keys from its top (roster order:
# Jolter, Pipa, Toffee, Corvan); the last item of each puts away or brings back.
toggle() {
  xdotool mousemove $((X + WIDTH / 2)) $((Y + HEIGHT / 2)) click 1
  sleep 1
  xdotool key "$@" Right
  sleep 0.4
  xdotool key Up Return
  sleep 1
}
jolter_keys=(Down Down Down)
pipa_keys=(Down Down Down Down)
toffee_keys=(Down Down Down Down Down)
corvan_keys=(Up Up)
# Its first item hides the stage (the web process ends with it) or shows
# it; asked again when a click was lost to a menu that opened late.
stage_shown() { xdotool search --name '^Bramble stage$' >/dev/null 2>&1; }
hide_or_show() {
  local was=0 i
  stage_shown && was=1
  for _ in 1 2 3; do
    xdotool mousemove $((X + WIDTH / 2)) $((Y + HEIGHT / 2)) click 1
    sleep 1
    xdotool key Down Return
    for i in $(seq 20); do
      sleep 0.5
      if stage_shown; then [ $was = 0 ] && return 0; else [ $was = 1 ] && return 0; fi
    done
    xdotool key Escape
  done
  echo "  (the stage did not $([ $was = 1 ] && echo hide || echo show))" >&2
}
# Shows the stage and waits until a page in it has started.
show_started() {
  local before
  before=$(grep -c ': [0-9.]* started: screen' "$log" 2>/dev/null) || true
  hide_or_show
  wait_started ': [0-9.]* started: screen' $((${before:-0} + 1))
  sleep 20
}
row() { # label group
  local web=0 p
  for p in $(members "$2"); do [ "$(name_of "$p")" = WebKitWebProcess ] && web=$(($(kib "$p" Pss) / 1024)); done
  printf '%-34s PSS %5s MiB, private %5s MiB, web process PSS %5s MiB\n' "$1" "$(total_mib "$2" Pss)" "$(private_mib "$2")" "$web"
}
wait_started ': [0-9.]* started: screen' 2
sleep 25
report "all four out" "$prog"
toggle "${pipa_keys[@]}"
toggle "${toffee_keys[@]}"
sleep 20
report "Pipa and Toffee put away" "$prog"
hide_or_show
sleep 10
report "stage hidden" "$prog"
# Each companion alone in a new web process: the others are put away while
# the stage is hidden, then it is shown again.
alone() { # label, then the submenus to toggle before it is shown
  local label=$1
  shift
  local keys
  for keys in "$@"; do read -ra k <<<"$keys"; toggle "${k[@]}"; done
  show_started
  row "$label" "$prog"
  hide_or_show
  sleep 5
}
echo "each one alone, in a web process of its own:"
alone "  Jolter" "${corvan_keys[*]}"
alone "  Pipa" "${jolter_keys[*]}" "${pipa_keys[*]}"
alone "  Toffee" "${pipa_keys[*]}" "${toffee_keys[*]}"
alone "  Corvan" "${toffee_keys[*]}" "${corvan_keys[*]}"
toggle "${jolter_keys[@]}"
show_started
report "Jolter and Corvan" "$prog"
printf 'growth with Jolter and Corvan out (private MiB, every 30 s):'
first=$(private_mib "$prog")
for _ in $(seq $((minutes * 2))); do
  xdotool mousemove $((200 + RANDOM % 50)) 200
  sleep 30
  printf ' %s' "$(private_mib "$prog")"
done
last=$(private_mib "$prog")
printf '\n  %+d MiB over %d min\n' $((last - first)) "$minutes"
report "at the end" "$prog"
end_group "$prog"

"$xsnow" >/dev/null 2>&1 &
snow=$!
pids+=($snow)
sleep 10
printf 'xsnow: PSS %d MiB, private %d MiB\n' $(($(kib "$snow" Pss) / 1024)) \
  $((($(kib "$snow" Private_Clean) + $(kib "$snow" Private_Dirty)) / 1024))
