#!/usr/bin/env bash
# A second start while a first copy runs ends quietly: exit code 0, nothing
# printed, and nothing in its per-user folders touched (no carry-over, no
# login item, no marker). The second copy gets folders of its own, prepared
# so that any of those steps would show, while the port is shared.
# Usage: second_start.sh <program>
set -euo pipefail
. "$(dirname "$0")/common.sh"
isolate "$@"
program=$(realpath "$1")

work=$(mktemp -d)
pids=()
cleanup() { teardown "$work"; }
trap cleanup EXIT
die() { echo "second start: $*" >&2; exit 1; }

ensure_display 90 1280x800x24
# The lock files of both copies go to a runtime folder of the test's own.
mkdir -m 700 "$work/runtime"
export XDG_RUNTIME_DIR="$work/runtime"

# The network namespace is the test's own: nobody else can hold the port.
port_in_use && die "port $port is taken inside the test's own network namespace"

mkdir -p "$work/first"
in_home "$work/first"
start_group "${run_env[@]}" "$program" >"$work/first.log" 2>&1
first=$app
if ! wait_for_set_up "$first"; then
  kill -0 "$first" 2>/dev/null || { cat "$work/first.log" >&2; die "the first copy ended"; }
fi
case "$(ask "$good_request")" in *$'X-Quillmote: 1\r\n'*) ;; *) die "the first copy does not answer on $port" ;; esac

second="$work/second"
mkdir -p "$second/config/app.quillmote.desktop" "$second/config/autostart" "$second/data/app.quillmote.desktop"
echo '{"kept":true}' >"$second/config/app.quillmote.desktop/settings.json"
echo 'web data' >"$second/data/app.quillmote.desktop/storage"
printf '[Desktop Entry]\nType=Application\nName=Quillmote\nExec=/nowhere/quillmote\n' \
  >"$second/config/autostart/Quillmote.desktop"
snapshot() { find "$second" -printf '%P %y %s %m %T@\n' | sort; }
before=$(snapshot)

rc=0
in_home "$second"
"${run_env[@]}" timeout 20 "$program" >"$work/second.out" 2>"$work/second.err" || rc=$?
[ "$rc" -eq 0 ] || { cat "$work/second.err" >&2; die "exit code $rc, not 0"; }
[ -s "$work/second.out" ] && die "printed on standard output: $(cat "$work/second.out")"
[ -s "$work/second.err" ] && die "printed on standard error: $(cat "$work/second.err")"
after=$(snapshot)
[ "$before" = "$after" ] || die "touched its folders:"$'\n'"$(diff <(echo "$before") <(echo "$after"))"

kill -0 "$first" 2>/dev/null || die "the first copy ended meanwhile"
case "$(ask "$good_request")" in *$'X-Quillmote: 1\r\n'*) ;; *) die "the first copy stopped answering" ;; esac
echo "second start: ended with 0, printed nothing, touched nothing"
