#!/usr/bin/env bash
# Corvan's frame cost in WebKitGTK (the program's own shell and bundle,
# software GL under Xvfb + openbox + xcompmgr) with three doorways, a
# gather and his double showing together, beside his own idle frames
# measured in the same run: his page in a full-screen window of the shell
# harness, driven by corvan-load.js with his "perf load" word. Prints the
# page's line: frame cost (behaviour step plus render) p50 and p95 idle and
# loaded, and the doorways' drawing by the loaded half's first and second
# part (a cost that grows shows there).
# Usage: bench/corvan-load.sh <build dir> [seconds a half, default 20]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$here/../tests/e2e/common.sh"
isolate "$@"
build=$(realpath "$1")
secs=${2:-20}
harness="$build/tests/e2e/bramble_shell_harness"
[ -x "$harness" ] || { echo "no shell harness in $build" >&2; exit 1; }
pids=()
work=$(mktemp -d)
cleanup() { teardown "$work"; }
trap cleanup EXIT
new_display 97 1920x1080x24
export HOME="$work" XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data" XDG_CACHE_HOME="$work/cache" XDG_STATE_HOME="$work/state"
unset APPDATA LOCALAPPDATA
sed "s/__SECS__/$secs/" "$here/corvan-load.js" >"$work/drive.js"
"$harness" show hero-corvan 3d/hero-corvan/index.html $((2 * secs + 22)) 1920 1080 "$work/drive.js" >"$work/out.txt" 2>&1 || true
lines=$(sed -n 's/^REPORT //p' "$work/out.txt" | node -e 'let t = ""; process.stdin.on("data", (d) => (t += d)).on("end", () => { for (const l of t.split("\n").filter(Boolean)) console.log(JSON.parse(l).line); });')
echo "$lines" | grep -v ' perf load: idle ' | sed 's/^/  /'
# A web process that died is loaded again by the shell: say so beside the figures.
starts=$(echo "$lines" | grep -c ' model: ' || true)
[ "$starts" -le 1 ] || echo "  his page was loaded $starts times (a web process ended and the shell loaded it again)"
if echo "$lines" | grep -q ' perf load: idle '; then
  echo "$lines" | grep ' perf load: idle ' | sed 's/^.* perf load: /  /; s/; /\n  /g'
else
  echo "  no perf load line from his page; the harness said:"; tail -5 "$work/out.txt" | sed 's/^/    /'
  exit 1
fi
