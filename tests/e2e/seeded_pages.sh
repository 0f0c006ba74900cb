#!/usr/bin/env bash
# With BRAMBLE_PAGE_SEED set, a page's Math.random draws the same in every
# run, and a frame of it the same as the page; another seed draws otherwise,
# and without one two runs differ.
# Usage: seeded_pages.sh <bramble_shell_harness>
set -euo pipefail
harness=$(realpath "$1")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
die() { echo "seeded pages: $*" >&2; exit 1; }
# The first draws of one run, with the seed $1 (none when empty).
draws() {
  local out seed=()
  [ -z "$1" ] || seed=(BRAMBLE_PAGE_SEED="$1")
  out=$(env -u BRAMBLE_PAGE_SEED "${seed[@]}" LOCALAPPDATA="$work/profile" "$harness" random) ||
    die "the run with seed '${1}' failed: $out"
  sed -n 's/^DRAWS //p' <<<"$out"
}
one=$(draws 1747)
[ -n "$one" ] || die "no draws printed"
[ "$(draws 1747)" = "$one" ] || die "seed 1747 drew $one, then something else"
[ "$(draws 1748)" != "$one" ] || die "seeds 1747 and 1748 drew the same: $one"
[ "$(draws "")" != "$(draws "")" ] || die "two runs without a seed drew the same"
echo "seeded pages: seed 1747 draws $one in every run and every frame; other runs draw otherwise"
