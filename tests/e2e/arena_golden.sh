#!/usr/bin/env bash
# The arena's golden self-test on the real program: in development mode with
# the fixture that tools/arena-golden.mjs writes, the window replays every
# recorded match in its web view and the program writes the report; every row
# must match, and opening the arena again must keep one window. A fixture with
# a wrong hash must report not ok, and one that is not JSON must be refused
# with its line, the window opening without the self-test.
# Usage: arena_golden.sh <program> <fixtures dir> <artifacts dir>
set -euo pipefail
. "$(dirname "$0")/common.sh"
. "$(dirname "$0")/arena_common.sh"
isolate "$@"
program=$(realpath "$1")
fixtures=$(realpath "$2")
out=$(realpath -m "$3")
mkdir -p "$out"
work=$(mktemp -d)
pids=()
cleanup() { teardown "$work"; }
trap cleanup EXIT
die() { echo "arena golden: $*" >&2; for l in "$work"/*.log; do [ -f "$l" ] && grep -v -i dbus "$l" >&2; done; exit 1; }
ensure_display

# Runs the program on fixture $1 in a fresh home $2 until the report is
# written (or 90 s pass); the report is copied to <artifacts>/$2.json.
run() {
  local name=$2 home="$work/$2"
  mkdir -p "$home"
  in_home "$home"
  start_group "${run_env[@]}" BRAMBLE_ARENA=1 BRAMBLE_ARENA_OPEN='wall=day' BRAMBLE_ARENA_GOLDEN="$1" \
    "$program" >"$work/$name.log" 2>&1
  report="$home/config/com.bramble.app/arena-golden-result.json"
  for _ in $(seq 450); do
    [ -s "$report" ] && grep -q '"reopen"' "$report" && break
    group_alive "$app" || break
    sleep 0.2
  done
  [ -s "$report" ] || die "$name: no report written"
  cp "$report" "$out/$name.json"
  import -window root "$out/$name.png" 2>/dev/null || true
  end_group "$app"
  grep -q "arena golden result: $report" "$work/$name.log" || die "$name: no result line"
}
field() { node -e 'const r = JSON.parse(require("fs").readFileSync(process.argv[1], "utf8")); console.log(JSON.stringify(eval(process.argv[2])))' "$1" "$2"; }

run "$fixtures/arena-golden.json" good
want=$(node -e 'console.log(JSON.parse(require("fs").readFileSync(process.argv[1], "utf8")).replays.length)' "$fixtures/arena-golden.json")
[ "$(field "$out/good.json" r.ok)" = true ] || die "golden replays differ: $(field "$out/good.json" 'r.error || r.rows.filter((x) => !x.same)')"
[ "$(field "$out/good.json" r.replays)" = "$want" ] || die "the report has $(field "$out/good.json" r.replays) rows, not $want"
[ "$(field "$out/good.json" 'r.reopen')" = '{"ok":true,"arena_windows":1}' ] || die "reopening: $(field "$out/good.json" r.reopen)"
echo "arena golden: $want replays match in $(field "$out/good.json" r.engine)"

run "$fixtures/arena-golden-bad-hash.json" bad-hash
[ "$(field "$out/bad-hash.json" r.ok)" = false ] || die "a wrong hash passed"
[ "$(field "$out/bad-hash.json" 'r.rows.some((x) => !x.same)')" = true ] || die "no row shows the wrong hash"

# Text that is not JSON: refused with its line; the window opens without the
# self-test, so no report comes.
home="$work/not-json"
mkdir -p "$home"
in_home "$home"
start_group "${run_env[@]}" BRAMBLE_ARENA=1 BRAMBLE_ARENA_OPEN='wall=day' \
  BRAMBLE_ARENA_GOLDEN="$fixtures/arena-golden-not-json.json" "$program" >"$work/not-json.log" 2>&1
arena_window 150 >/dev/null || die "not-json: no arena window"
sleep 3
end_group "$app"
grep -qx "arena golden fixture not read: $fixtures/arena-golden-not-json.json" "$work/not-json.log" ||
  die "not-json: no fixture line"
[ ! -e "$home/config/com.bramble.app/arena-golden-result.json" ] || die "not-json: a report was written"
echo "arena golden: reports in $out"
