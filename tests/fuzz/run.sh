#!/usr/bin/env bash
# Builds the stage_post fuzzer with clang (libFuzzer + AddressSanitizer) and
# runs it for a bounded time. Exit status is the fuzzer's: non-zero on a crash
# or when a refused message changed the stage records.
#
#   tests/fuzz/run.sh [seconds]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
seconds=${1:-30}
out=${BRAMBLE_FUZZ_DIR:-$(mktemp -d)}
mkdir -p "$out/corpus"
i=0
while IFS= read -r line; do printf '%s' "$line" > "$out/corpus/seed$i"; i=$((i + 1)); done < "$here/seeds.txt"
# The roster and stage-call headers, as the build writes them.
cmake -DROSTER="$root/src/roster.json" -DPROTOCOL="$root/src/protocol.json" -DOUT="$out/tables" -P "$root/tools/native_tables.cmake"
clang++ -std=c++20 -O1 -g -fsanitize=fuzzer,address,undefined -I"$root/native" -I"$out/tables" \
  "$here/stage_post_fuzz.cpp" \
  "$root"/native/stage/{roster,state,pet_menu,messages,stage_log}.cpp \
  "$root"/native/shell/{command_args,bridge,fake,paths}.cpp \
  -o "$out/stage_post_fuzz"
"$out/stage_post_fuzz" -max_total_time="$seconds" -max_len=4096 -print_final_stats=1 "$out/corpus" 2>&1 | tail -n 12
