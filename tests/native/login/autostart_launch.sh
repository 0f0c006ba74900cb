#!/usr/bin/env bash
# The autostart entry as the session reads it: GLib loads and launches the
# entry written for an executable whose path holds spaces, quotes, a dollar
# sign and a backslash, and the very program runs. A path holding % cannot be
# started by such an entry: turning start at sign-in on says so and writes none.
# Usage: autostart_launch.sh <autostart_probe>
set -euo pipefail
probe=$(realpath "$1")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
die() { echo "autostart launch: $*" >&2; exit 1; }
export XDG_CONFIG_HOME="$work/config" HOME="$work" AUTOSTART_RAN="$work/ran"
entry="$XDG_CONFIG_HOME/autostart/Bramble.desktop"

odd="$work/my apps \"quoted\" 'single' \$HOME \\ back/bramble probe"
mkdir -p "$(dirname "$odd")"
cp "$probe" "$odd"
"$odd" set || die "no entry for a path with spaces and quotes"
[ -f "$entry" ] || die "no entry written"
timeout 10 gio launch "$entry" || die "GLib did not launch the entry: $(cat "$entry")"
for _ in $(seq 50); do [ -s "$AUTOSTART_RAN" ] && break; sleep 0.1; done
[ -s "$AUTOSTART_RAN" ] || die "the entry started nothing: $(cat "$entry")"
[ "$(cat "$AUTOSTART_RAN")" = "$odd" ] || die "the entry started $(cat "$AUTOSTART_RAN"), not $odd"
echo "autostart launch: GLib started the program at a path with spaces and quotes"

rm -f "$entry" "$AUTOSTART_RAN"
pct="$work/100%/bramble %U probe"
mkdir -p "$(dirname "$pct")"
cp "$probe" "$pct"
rc=0
"$pct" set 2>"$work/err" || rc=$?
[ "$rc" -ne 0 ] || die "turned on for a path with %: $(cat "$entry" 2>/dev/null)"
grep -q "cannot start a program whose path holds a %" "$work/err" || die "unclear refusal: $(cat "$work/err")"
[ ! -e "$entry" ] || die "an entry was written for a path with %"
echo "autostart launch: a path with % is refused with: $(cat "$work/err")"
