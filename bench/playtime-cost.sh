#!/usr/bin/env bash
# What a Playtime with all four companions out costs on a GPU-less desktop
# (Xvfb 1920x1080 + openbox + xcompmgr, software GL): Playtime started as a
# user starts it, from Jolter's pet menu (More, "Play together"); the whole
# program's process tree's share of one core and its PSS over the Playtime,
# printed beside xsnow and xpenguins measured on the same desktop in the same
# run; then the tree's PSS sampled over a longer window, Playtime asked for
# again each time one ends, with its growth per hour. Runs in a network
# namespace and a home of its own.
# Usage: bench/playtime-cost.sh <bramble binary> [seconds, default 100] [minutes of growth, default 20]
#   BENCH_LOG=<file> keeps the stage log.
set -eu
BENCH=$(cd "$(dirname "$0")" && pwd)
. "$BENCH/../tests/e2e/common.sh"
isolate "$@"
bin=$(realpath "$1")
seconds=${2:-100}
minutes=${3:-20}
. "$BENCH/peers.sh"
peers_found
out=$(mktemp -d)
HERE="$BENCH/../tests/stage/e2e"
set -- "$bin" "$out" 97
. "$HERE/stage-run.sh"
. "$HERE/pet-menu.sh"
trap 'teardown "$WORK" "$out"' EXIT
xserver=${pids[0]}
prog=$app

members() { pgrep -g "$1" 2>/dev/null || true; }
tree() { echo "$1"; for c in $(cat /proc/"$1"/task/*/children 2>/dev/null); do tree "$c"; done; }
# CPU time in microseconds of the processes listed on stdin: each one's own
# and its reaped children's, so a web process that ended within a window
# still counts.
tck=$(getconf CLK_TCK)
cpu_of() {
  while read -r p; do sed 's/.*) //' /proc/"$p"/stat 2>/dev/null; done |
    awk -v t="$tck" '{ s += $12 + $13 + $14 + $15 } END { printf "%d", s * 1000000 / t }'
}
pss_of() { while read -r p; do awk '/^Pss:/ { print $2 }' /proc/"$p"/smaps_rollup 2>/dev/null; done | awk '{ s += $1 } END { printf "%.0f", s / 1024 }'; }
procs() { if [ "$1" = "$prog" ]; then members "$prog"; else tree "$1"; fi; }

printf '%-34s %9s %9s %10s\n' "over ${seconds} s" cpu_% pss_MiB xserver_%
measure() { # pid label
  local c0 c1 x0 x1 i
  c0=$(procs "$1" | cpu_of); x0=$(tree "$xserver" | cpu_of)
  for i in $(seq "$seconds"); do jiggle "$i"; sleep 1; done
  c1=$(procs "$1" | cpu_of); x1=$(tree "$xserver" | cpu_of)
  printf '%-34s %9.1f %9s %10.1f\n' "$2" "$(echo "($c1 - $c0) / ($seconds * 10000)" | bc -l)" "$(procs "$1" | pss_of)" \
    "$(echo "($x1 - $x0) / ($seconds * 10000)" | bc -l)"
}

# Two xterms low enough to get onto from the floor, as the chase run has.
xterm -bg '#f4f1ea' -fg '#9a968e' -geometry 70x14+160+640 -title bramble-bench-left >/dev/null 2>&1 & pids+=($!)
xterm -bg '#f4f1ea' -fg '#9a968e' -geometry 70x14+1120+560 -title bramble-bench-right >/dev/null 2>&1 & pids+=($!)
for id in hero-jolter hero-corvan cat-toffee bluebird; do
  wait_log "$id: .* started: screen" 60 || fail "$id did not start"
done
sleep 5

started=0
playtime() { # asks for one from Jolter's pet menu; true once it began
  local before
  before=$(grep -ac "stage: playtime sequence begins" "$LOG" || true)
  ( menu menu && pick hero-jolter main More more && pick hero-jolter more "Play together" none ) 2>&1 | sed 's/^/  (asking for a Playtime: /; s/$/)/' >&2
  [ "${PIPESTATUS[0]}" = 0 ] || return 1
  # The sequence begins on the stage's next tick.
  for i in $(seq 20); do
    [ "$(grep -ac "stage: playtime sequence begins" "$LOG" || true)" -gt "$before" ] && { started=$((started + 1)); return 0; }
    jiggle "$i"; sleep 0.5
  done
  return 1
}
playtime || fail "Playtime did not begin from Jolter's pet menu"
measure "$prog" "bramble, four out, in a Playtime"
grep -aE '^stage: chase [0-9]+ .* after ' "$LOG" | sed 's/^/  /' | head -8 || true

# The longer window: PSS every 30 s, a new Playtime whenever one has ended.
samples="$out/pss"
: >"$samples"
t0=$SECONDS
end=$((SECONDS + minutes * 60))
while [ $SECONDS -lt $end ]; do
  echo "$((SECONDS - t0)) $(members "$prog" | pss_of)" >>"$samples"
  for i in $(seq 30); do jiggle "$i"; sleep 1; done
  ended=$(grep -ac "stage: playtime sequence ended" "$LOG" || true)
  if [ "${ended:-0}" -ge "$started" ]; then playtime || echo "  (no new Playtime at $((SECONDS - t0)) s)" >&2; fi
done
echo "$((SECONDS - t0)) $(members "$prog" | pss_of)" >>"$samples"
awk -v n="$started" '
  { t[NR] = $1; m[NR] = $2; st += $1; sm += $2 }
  END {
    k = NR; mt = st / k; mm = sm / k
    for (i = 1; i <= k; i++) { a += (t[i] - mt) * (m[i] - mm); b += (t[i] - mt) ^ 2 }
    slope = b > 0 ? a / b * 3600 : 0
    h = int((k + 1) / 2); a2 = 0; b2 = 0; s2t = 0; s2m = 0
    for (i = h; i <= k; i++) { s2t += t[i]; s2m += m[i] }
    n2 = k - h + 1; mt2 = s2t / n2; mm2 = s2m / n2
    for (i = h; i <= k; i++) { a2 += (t[i] - mt2) * (m[i] - mm2); b2 += (t[i] - mt2) ^ 2 }
    late = b2 > 0 ? a2 / b2 * 3600 : 0
    printf "PSS over %d s (%d samples, %d Playtimes): first %d MiB, last %d MiB, min %d, max %d; growth %.1f MiB per hour (least squares), %.1f over the second half\n",
      t[k], k, n, m[1], m[k], mn(), mx(), slope, late
  }
  function mn(  i, v) { v = m[1]; for (i = 2; i <= k; i++) if (m[i] < v) v = m[i]; return v }
  function mx(  i, v) { v = m[1]; for (i = 2; i <= k; i++) if (m[i] > v) v = m[i]; return v }
' "$samples"
grep -acE '^[a-z-]+: [0-9.]+ error' "$LOG" | sed 's/^/  error lines in the stage log: /' || true
[ -z "${BENCH_LOG:-}" ] || cp "$LOG" "$BENCH_LOG"
end_group "$prog"

measure_peers
