#!/usr/bin/env bash
# Held-open connections to the presence port must not let a second copy run:
# while a flood of slow connections fills the server, each second start on
# the same home ends quietly (the lock), and so does each on another home (the
# port: the over-cap answer and the probe's retry). A copy killed outright
# leaves its lock file behind, and the next start on that home still comes up.
# Runs in a network namespace of its own, so the port is ours alone.
# Usage: flood_start.sh <program>
set -euo pipefail
program=$(realpath "$1")
if [ "${FLOOD_START_NETNS:-}" != 1 ]; then
  exec env FLOOD_START_NETNS=1 unshare -n bash -c 'ip link set lo up && exec "$0" "$@"' "$0" "$program"
fi

work=$(mktemp -d)
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; wait "$p" 2>/dev/null || true; done
  # The web view's helpers of a killed copy may still be writing there.
  sleep 0.5
  rm -rf "$work" 2>/dev/null || true
}
trap cleanup EXIT
die() { echo "flood start: $*" >&2; [ -f "$work/first.log" ] && tail -n 20 "$work/first.log" >&2; exit 1; }

. "$(dirname "$0")/common.sh"
ensure_display 90 1280x800x24
mkdir -m 700 "$work/runtime"
export XDG_RUNTIME_DIR="$work/runtime"

mkdir -p "$work/home" "$work/other"
in_home "$work/home"
"${run_env[@]}" "$program" >"$work/first.log" 2>&1 & first=$!
pids+=($first)
wait_for_set_up "$first" || die "the first copy did not finish set-up"

# 64 connections that never send a byte, opened again as the server drops
# them at its 5 s deadline; bounded to two minutes.
timeout 120 bash -c '
  while :; do
    fds=()
    for _ in $(seq 64); do exec {fd}<>"/dev/tcp/127.0.0.1/$1" && fds+=($fd); done
    sleep 4
    for fd in "${fds[@]}"; do exec {fd}>&-; done
  done' _ "$port" 2>/dev/null & pids+=($!)
# Full: an asker is no longer served (no body comes).
full=no
for _ in $(seq 50); do
  case "$(ask "$good_request")" in *"not found") ;; *) full=yes; break ;; esac
  sleep 0.1
done
[ "$full" = yes ] || die "the flood did not fill the server"

second_start() {
  local home=$1 round=$2 rc=0
  in_home "$home"
  "${run_env[@]}" timeout 20 "$program" >"$work/out" 2>"$work/err" || rc=$?
  [ "$rc" -eq 0 ] || die "$round: exit code $rc, not 0: $(cat "$work/err")"
  [ -s "$work/out" ] && die "$round: printed on standard output: $(cat "$work/out")"
  [ -s "$work/err" ] && die "$round: printed on standard error: $(cat "$work/err")"
  return 0
}
for i in $(seq 20); do second_start "$work/home" "same home, start $i"; done
for i in $(seq 20); do second_start "$work/other" "another home, start $i"; done
kill -0 "$first" 2>/dev/null || die "the first copy ended meanwhile"
echo "flood start: 20 of 20 on the same home and 20 of 20 on another ended quietly"

kill -KILL "$first"
wait "$first" 2>/dev/null || true
[ -n "$(ls "$XDG_RUNTIME_DIR/com.bramble.app/"*.lock 2>/dev/null)" ] || die "no lock file was left to test with"
in_home "$work/home"
"${run_env[@]}" "$program" >"$work/next.log" 2>&1 & next=$!
pids+=($next)
wait_for_set_up "$next" || { cat "$work/next.log" >&2; die "the start after a killed copy did not come up"; }
echo "flood start: the dead copy's lock file did not block the next start"
