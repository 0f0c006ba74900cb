#!/usr/bin/env bash
# Time for a second copy to end while a first copy runs: starts one copy,
# then the program again `runs` times, and prints the times in milliseconds.
# Usage: bench/second-start.sh <program> [runs]
set -euo pipefail
. "$(dirname "$0")/../tests/e2e/common.sh"
isolate "$@"
program=$(realpath "$1")
runs=${2:-20}

work=$(mktemp -d)
pids=()
cleanup() { teardown "$work"; }
trap cleanup EXIT

ensure_display 90 1280x800x24

home="$work/home"
mkdir -p "$home"
in_home "$home"
start_group "${run_env[@]}" "$program" >"$work/first.log" 2>&1
first=$app
wait_for_set_up "$first" || { cat "$work/first.log" >&2; echo "the first copy ended or never finished set-up" >&2; exit 1; }

times=()
for _ in $(seq "$runs"); do
  start=$(date +%s%N)
  rc=0
  "${run_env[@]}" "$program" >/dev/null 2>&1 || rc=$?
  end=$(date +%s%N)
  [ "$rc" -eq 0 ] || { echo "second copy ended with $rc" >&2; exit 1; }
  times+=($(((end - start) / 1000)))
done
sorted=($(printf '%s\n' "${times[@]}" | sort -n))
ms() { printf '%d.%03d' $(($1 / 1000)) $(($1 % 1000)); }
echo "second start: $runs runs while a first copy runs"
echo "  fastest   $(ms "${sorted[0]}") ms"
echo "  median    $(ms "${sorted[$((runs / 2))]}") ms"
echo "  slowest   $(ms "${sorted[$((runs - 1))]}") ms"
