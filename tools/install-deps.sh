#!/usr/bin/env bash
# Installs the Debian packages and npm packages Bramble needs to build, run
# and test. Only missing packages are fetched. Needs root or sudo for apt-get.
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(
  build-essential cmake pkg-config nodejs npm
  libgtk-3-dev libwebkit2gtk-4.1-dev libayatana-appindicator3-dev
  libbrotli-dev nlohmann-json3-dev libcurl4-openssl-dev libsodium-dev
  libx11-dev libxss-dev libxext-dev libxrandr-dev libxcb1-dev libxcb-screensaver0-dev libegl-dev libgles-dev libxdamage-dev
)
if [ "${1:-}" = "--test" ]; then
  packages+=(
    googletest libgtest-dev xvfb xauth openbox xcompmgr xterm wmctrl xdotool x11-utils imagemagick
    dbus-x11 libgl1-mesa-dri mesa-utils minisign openssl chromium clang libclang-rt-14-dev trayer tint2 xpenguins xsnow
  )
fi

missing=()
for p in "${packages[@]}"; do
  # An already installed newer Node.js satisfies nodejs/npm.
  if [ "$p" = nodejs ] || [ "$p" = npm ]; then command -v "${p/nodejs/node}" >/dev/null && continue; fi
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  sudo=""
  [ "$(id -u)" -ne 0 ] && sudo=sudo
  echo "installing: ${missing[*]}"
  $sudo apt-get update -q
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

# The lock file's hash decides, not its date: a checkout or a copy changes
# dates, and npm ci deletes node_modules before it fetches.
stamp=node_modules/.bramble-lock-sha256
want=$(sha256sum package-lock.json | cut -d' ' -f1)
if [ ! -f "$stamp" ] && [ -f node_modules/.package-lock.json ] \
   && ! [ package-lock.json -nt node_modules/.package-lock.json ]; then
  echo "$want" > "$stamp"
fi
if [ "$(cat "$stamp" 2>/dev/null)" != "$want" ]; then
  npm ci --no-audit --no-fund
  echo "$want" > "$stamp"
fi
