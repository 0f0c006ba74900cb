#!/usr/bin/env bash
# The sanitizer run of test.sh: the native tests and the end-to-end starts of
# the program (the tray among them) built with AddressSanitizer and UBSan,
# and the threaded modules' tests with ThreadSanitizer. Every finding stops
# or fails the test that met it, so any report fails this run.
# Usage: tests/sanitizers.sh (from test.sh: its display and per-user folders)
set -euo pipefail
cd "$(dirname "$0")/.."
status=0

asan=build-asan
cmake -S . -B "$asan" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBRAMBLE_SANITIZE=address,undefined >/dev/null
cmake --build "$asan" -j"$(nproc)" >/dev/null
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=0
ctest --test-dir "$asan" --output-on-failure -j4 -LE e2e -E '^build\.' || status=1
# The toolkits keep what they set up at start for the process's life; leaks
# are looked for in the native tests above, not here. The long drawn runs
# (the companions' lives, a whole arena run) take minutes of software GL; the
# plain build runs them.
# So does the flood of second starts: under this build its last start, after
# a killed copy, sometimes ends as a second copy (not a sanitizer report).
ASAN_OPTIONS=detect_leaks=0 ctest --test-dir "$asan" --output-on-failure -L e2e -LE drawn -E 'flood_start' || status=1

tsan=build-tsan
cmake -S . -B "$tsan" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBRAMBLE_SANITIZE=thread >/dev/null
cmake --build "$tsan" -j"$(nproc)" --target bramble_threaded_tests >/dev/null
TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 ctest --test-dir "$tsan" --output-on-failure -j4 -L threaded ||
  status=1
exit $status
