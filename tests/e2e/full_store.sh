#!/usr/bin/env bash
# A start on a full local data folder keeps every stored setting: the harness
# and the real program both refuse to start the web view there with one clear
# line, the store's files are left as they were, and once there is room again
# the next start reads what was stored before. The data folder is a small
# tmpfs in a mount namespace of our own; the program gets a network namespace
# of its own too (the presence port).
# Usage: full_store.sh <shell harness> <program>
set -euo pipefail
harness=$(realpath "$1")
program=$(realpath "$2")
if [ "${FULL_STORE_NS:-}" != 1 ]; then
  exec env FULL_STORE_NS=1 unshare -m -n bash -c 'ip link set lo up && exec "$0" "$@"' "$0" "$harness" "$program"
fi

work=$(mktemp -d)
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; wait "$p" 2>/dev/null || true; done
  # The web view's helpers of the last start may still hold files there.
  umount -l "$work/home/data" 2>/dev/null || true
  rm -rf "$work" 2>/dev/null || true
}
trap cleanup EXIT
die() { echo "full store: $*" >&2; exit 1; }

. "$(dirname "$0")/common.sh"
ensure_display 90 1280x800x24
mkdir -m 700 "$work/runtime"
export XDG_RUNTIME_DIR="$work/runtime" BRAMBLE_ARENA=0
mkdir -p "$work/home/data"
mount -t tmpfs -o size=8m tmpfs "$work/home/data"
in_home "$work/home"
store="$work/home/data/com.bramble.app/webview/localstorage"
token="t$RANDOM$RANDOM"
line="the web view's store cannot take a write"

"${run_env[@]}" "$harness" store-write "$token" >"$work/write.log" 2>&1 || die "no store written: $(cat "$work/write.log")"
[ -d "$store" ] || die "no store at $store"
# The web view's helpers may still be closing the store after the harness
# ended: wait until its files stay the same for a second.
# A file can go between the listing and its sum (the -shm of a closing store).
store_sum() { (cd "$store" && for f in *; do sha256sum -- "$f" 2>/dev/null || echo "gone $f"; done | sort); }
before=$(store_sum)
for _ in $(seq 20); do
  sleep 1
  now=$(store_sum)
  [ "$now" = "$before" ] && break
  before=$now
done

dd if=/dev/zero of="$work/home/data/fill" bs=64k 2>/dev/null || true
[ "$(df --output=avail "$work/home/data" | tail -n1 | tr -d ' ')" -eq 0 ] || die "the data folder is not full"

rc=0
"${run_env[@]}" timeout 60 "$harness" store-read "$token" >"$work/full-harness.log" 2>&1 || rc=$?
[ "$rc" -ne 0 ] && [ "$rc" -ne 124 ] || die "the harness ran on a full folder (exit $rc): $(cat "$work/full-harness.log")"
grep -q "$line" "$work/full-harness.log" || die "unclear refusal: $(cat "$work/full-harness.log")"

rc=0
"${run_env[@]}" timeout 60 "$program" >"$work/full-program.log" 2>&1 || rc=$?
[ "$rc" -eq 101 ] || die "the program on a full folder ended with $rc: $(cat "$work/full-program.log")"
grep -q "error while building Bramble: $line (.*No space left on device)" "$work/full-program.log" ||
  die "unclear refusal: $(cat "$work/full-program.log")"
[ "$(store_sum)" = "$before" ] || die "the store's files changed on a full start"
echo "full store: refused with: $(grep "$line" "$work/full-program.log")"

rm "$work/home/data/fill"
"${run_env[@]}" "$harness" store-read "$token" >"$work/read.log" 2>&1 ||
  die "the stored value is gone after space was freed: $(cat "$work/read.log")"
echo "full store: the stored value is read back once there is room"
