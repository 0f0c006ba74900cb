#!/usr/bin/env bash
# The harness's navigation scenario against an outside page that really
# loads: a plain HTTP server on the loopback port the test pages lead to.
# Usage: navigation.sh <bramble_shell_harness>
set -euo pipefail
harness=$(realpath "$1")
work=$(mktemp -d)
echo '<!doctype html><title>outside</title>' > "$work/index.html"
python3 -m http.server 37431 --bind 127.0.0.1 --directory "$work" >/dev/null 2>&1 &
server=$!
trap 'kill "$server" 2>/dev/null || true; rm -rf "$work" 2>/dev/null || true' EXIT
for _ in $(seq 50); do (exec 3<>/dev/tcp/127.0.0.1/37431) 2>/dev/null && break; sleep 0.1; done
"$harness" navigation
