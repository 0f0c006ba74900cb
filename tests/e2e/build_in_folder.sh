#!/usr/bin/env bash
# A build of the tests' bundles writes nothing outside its build folder: a
# fresh folder is configured and the bundles packed by a user who may write
# that folder only (nobody, when we are root), so any write elsewhere fails
# the build; then everything generated must be found inside the folder.
# Usage: build_in_folder.sh <source folder>
set -euo pipefail
src=$(realpath "$1")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
die() { echo "build in folder: $*" >&2; [ -f "$work/log" ] && tail -n 30 "$work/log" >&2; exit 1; }

as_builder=()
if [ "$(id -u)" -eq 0 ]; then
  chown 65534:65534 "$work"
  as_builder=(setpriv --reuid=65534 --regid=65534 --clear-groups)
fi
build="$work/build"
"${as_builder[@]}" env HOME="$work" cmake -S "$src" -B "$build" -DCMAKE_BUILD_TYPE=Release >"$work/log" 2>&1 ||
  die "configuring failed"
"${as_builder[@]}" env HOME="$work" cmake --build "$build" -j2 --target bramble_test_bundle bramble_stage_test_bundle \
  >>"$work/log" 2>&1 || die "packing the test bundles failed (a write outside the build folder?)"
for symbol in bramble_test_bundle bramble_stage_test_bundle; do
  for ext in cpp S blob; do
    [ -s "$build/generated/$symbol.$ext" ] || die "no $symbol.$ext under the build folder's generated/"
  done
done
echo "build in folder: the test bundles were packed inside the build folder only"
