#!/usr/bin/env bash
# Installs what the tests need, builds everything and runs every test: native
# (CTest), page logic (node --test) and end to end on a private X display with
# a window manager and a compositor; then the native tests and the end-to-end
# starts under AddressSanitizer and UBSan, the threaded ones under
# ThreadSanitizer.
set -euo pipefail
cd "$(dirname "$0")"
tools/install-deps.sh --test

build=build-test
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j"$(nproc)"

# A display of our own: Xvfb, openbox (window manager), xcompmgr (compositor).
pids=()
cleanup() { for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done; }
trap cleanup EXIT
. tests/e2e/common.sh
new_display 90
# Each test run gets its own per-user folders.
home=$(mktemp -d)
export XDG_CONFIG_HOME="$home/config" XDG_DATA_HOME="$home/data" XDG_CACHE_HOME="$home/cache"
unset APPDATA LOCALAPPDATA

status=0
# Each test has its own time limit; --timeout bounds one that was given none.
ctest --test-dir "$build" --output-on-failure -j4 --timeout 300 -LE drawn || status=1
# The long runs of drawn pages (the companions' lives, a whole arena run): on
# software GL a WebKit web process now and then dies of an internal fault; the
# shell loads the page again, but the run's steps are lost; and the
# companions' own plays now and then move the one a run looks at away from
# its pointer. So a failed run gets two more goes.
ctest --test-dir "$build" --output-on-failure -j4 --timeout 300 -L drawn --repeat until-pass:3 || status=1
mapfile -t node_tests < <(find tests -name '*.test.mjs' -not -path '*/node_modules/*' | sort)
if [ ${#node_tests[@]} -gt 0 ]; then
  # A time limit for each file (and each test in it): the slowest file takes
  # under a minute, so one that loops fails here instead of hanging the run.
  node --test --test-timeout=300000 "${node_tests[@]}" || status=1
fi
# A bounded fuzzing run over what a page can send to stage_post.
tests/fuzz/run.sh 20 || status=1
# The native tests and the program's starts again under the sanitizers.
tests/sanitizers.sh || status=1
exit $status
