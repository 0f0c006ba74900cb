#!/usr/bin/env bash
# Builds the stage page's fuzzer with clang (libFuzzer + AddressSanitizer) and
# runs it for a bounded time on whole bridge messages. Exit status is the
# fuzzer's: non-zero on a crash or when a refused message changed the stage
# records. Everything it writes (build, corpus, logs, crash inputs) stays in
# one folder of this run, kept only when the run failed.
#
#   tests/fuzz/run.sh [seconds]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
seconds=${1:-30}
if [ -n "${BRAMBLE_FUZZ_DIR:-}" ]; then
  out=$BRAMBLE_FUZZ_DIR
  keep=1
else
  out=$(mktemp -d "${TMPDIR:-/tmp}/bramble-fuzz.XXXXXX")
  keep=0
fi
mkdir -p "$out/corpus" "$out/logs"
i=0
while IFS= read -r line; do printf '%s' "$line" > "$out/corpus/seed$i"; i=$((i + 1)); done < "$here/seeds.txt"
# The generated table headers, as the build writes them.
cmake -DROSTER="$root/src/roster.json" -DPROTOCOL="$root/src/protocol.json" -DRENDERERS="$root/src/renderers.json" \
  -DOUT="$out/tables" -P "$root/tools/native_tables.cmake"
clang++ -std=c++20 -O1 -g -fsanitize=fuzzer,address,undefined -I"$root/native" -I"$out/tables" \
  "$here/stage_post_fuzz.cpp" \
  "$root"/native/stage/{roster,state,pet_menu,messages,stage_log}.cpp \
  "$root"/native/shell/{command_args,bridge,fake,json,paths}.cpp \
  -o "$out/stage_post_fuzz"
# 64 KiB leaves room for values nested well past the depth limit.
status=0
BRAMBLE_FUZZ_LOGS="$out/logs" "$out/stage_post_fuzz" -max_total_time="$seconds" -max_len=65536 \
  -artifact_prefix="$out/" -print_final_stats=1 "$out/corpus" >"$out/fuzz.log" 2>&1 || status=$?
tail -n 12 "$out/fuzz.log"
if [ "$status" -ne 0 ]; then
  echo "fuzz: failed; inputs and log kept in $out" >&2
elif [ "$keep" -eq 0 ]; then
  rm -rf "$out"
fi
exit "$status"
