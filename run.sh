#!/usr/bin/env bash
# Builds Bramble and starts it on the current X display.
set -euo pipefail
cd "$(dirname "$0")"
if [ -z "${DISPLAY:-}" ]; then
  echo "Bramble needs an X display: DISPLAY is not set. Start it from a desktop session (X11, or Wayland with XWayland)." >&2
  exit 1
fi
tools/install-deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBRAMBLE_TESTS=OFF >/dev/null
cmake --build build -j"$(nproc)" --target bramble
exec build/bramble
