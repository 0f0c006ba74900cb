#!/usr/bin/env bash
# Two copies of the real program, each with its own home and network
# namespace, play one Desk Raid against each other through the arena server
# double. The double serves https and wss under the build's own arena host
# with a certificate made here; in this test's mount namespace the host name
# points at loopback and the trust store holds only that certificate's
# maker, so nothing outside is reached or trusted. Each copy reaches the
# double through a forwarder from its loopback port 8443 to the double's Unix
# socket. Each picks Desk Raid and "Find a match" with the pointer, the
# double pairs them, each plays by keys in turn, and both must come to the
# results (the double ends the match after 40 s of play, as two web views on
# software GL keep up with its ticks only so far). The double's log and
# screenshots go to <artifacts>; look at them.
# Usage: arena_duel.sh <program> <artifacts dir> [arena host, the build's]
set -euo pipefail
. "$(dirname "$0")/common.sh"
. "$(dirname "$0")/arena_common.sh"
isolate "$@"
# A mount namespace of its own for the hosts file and the trust store.
if [ "${ARENA_DUEL_MOUNTS:-}" != "$(readlink /proc/self/ns/mnt)" ]; then
  exec unshare --mount -- bash -c 'ARENA_DUEL_MOUNTS=$(readlink /proc/self/ns/mnt) exec "$@"' duel "$0" "$@"
fi
program=$(realpath "$1")
out=$(realpath -m "$2")
here=$(cd "$(dirname "$0")" && pwd)
double="$here/../arena/double/serve.mjs"
host=${3:-arena.bramble.example}
mkdir -p "$out"
work=$(mktemp -d)
pids=()
cleanup() { teardown "$work"; }
trap cleanup EXIT
die() {
  echo "arena duel: $*" >&2
  for l in "$work"/*.log; do [ -f "$l" ] && { echo "--- $l" >&2; grep -v -i dbus "$l" >&2; }; done
  exit 1
}
ensure_display

# A certificate maker of our own and the double's certificate from it.
tls="$work/tls"
mkdir -p "$tls"
openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj "/CN=Bramble arena test maker" \
  -keyout "$tls/ca.key" -out "$tls/ca.pem" 2>/dev/null
openssl req -newkey rsa:2048 -nodes -subj "/CN=$host" -keyout "$tls/server.key" -out "$tls/server.csr" 2>/dev/null
printf 'subjectAltName=DNS:%s\nbasicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n' "$host" >"$tls/ext"
openssl x509 -req -days 1 -in "$tls/server.csr" -CA "$tls/ca.pem" -CAkey "$tls/ca.key" -CAcreateserial \
  -extfile "$tls/ext" -out "$tls/server.pem" 2>/dev/null
printf '127.0.0.1 localhost %s\n' "$host" >"$work/hosts"
mount --bind "$work/hosts" /etc/hosts
mount --bind "$tls/ca.pem" /etc/ssl/certs/ca-certificates.crt

node "$double" --socket "$work/double.sock" --key "$tls/server.key" --cert "$tls/server.pem" \
  --max-ticks raid=2400 >"$work/double.log" 2>&1 &
pids+=($!)
for _ in $(seq 50); do grep -q '^ready$' "$work/double.log" && break; sleep 0.1; done
grep -q '^ready$' "$work/double.log" || die "the double did not start"

# Copy $1 in a home and network namespace of its own; sets its pid in
# `app_<name>`. Name look-ups ask for addresses only of a kind the machine
# has besides loopback, so the namespace gets one more address (on lo, which
# leads nowhere else).
start_copy() {
  local name=$1 home="$work/$1"
  mkdir -p "$home"
  in_home "$home"
  start_group unshare --net -- bash -c 'ip link set lo up && ip addr add 10.253.0.1/32 dev lo && { node "$1" 8443 "$2" & } && shift 2 && exec "$@"' \
    copy "$here/arena_forward.mjs" "$work/double.sock" \
    "${run_env[@]}" BRAMBLE_ARENA=1 BRAMBLE_ARENA_OPEN='wall=day' "$program" >"$work/$name.log" 2>&1
  eval "app_$name=$app"
}
start_copy one
start_copy two
win_one=$(arena_window 150 "$app_one") || die "copy one showed no arena window"
win_two=$(arena_window 150 "$app_two") || die "copy two showed no arena window"
xdotool windowmove "$win_one" 0 0
xdotool windowmove "$win_two" 640 360
sleep 1

# Screenshot $2 of window $1, raised first, and what it shows.
shot() {
  xdotool windowactivate --sync "$1" 2>/dev/null || xdotool windowfocus --sync "$1"
  sleep 0.3
  import -window root "$out/$2.png"
  look_at "$2" $(geometry "$1")
}

for n in one two; do
  w=win_$n
  menu=""
  for _ in $(seq 60); do
    menu=$(shot "${!w}" "menu-$n")
    [ "$(field "$menu" gold 2)" -gt 200 ] && break
    sleep 1
  done
  [ "$(field "$menu" gold 2)" -gt 200 ] || die "copy $n: the menu did not come: $menu"
done

# Desk Raid, then "Find a match", the red button that takes Play's place;
# the double pairs the two.
for n in one two; do
  w=win_$n
  xdotool windowactivate --sync "${!w}" 2>/dev/null || xdotool windowfocus --sync "${!w}"
  sleep 0.3
  xdotool mousemove --window "${!w}" 390 175 click 1
  sleep 0.5
  menu=$(shot "${!w}" "raid-$n")
  [ "$(field "$menu" accent 2)" -gt 2500 ] || die "copy $n: Desk Raid shows no Find a match: $menu"
  xdotool mousemove "$(field "$menu" accent 3)" "$(field "$menu" accent 4)" click 1
  sleep 1
  shot "${!w}" "queued-$n" >/dev/null
done

# The match screens: the desk drawn in both.
for n in one two; do
  w=win_$n
  seen=""
  for _ in $(seq 60); do
    seen=$(shot "${!w}" "match-$n")
    drawn "$seen" && break
    sleep 1
  done
  drawn "$seen" || die "copy $n: no match drawn: $seen"
done
grep -q '"t":"match"' "$work/double.log" || die "the double started no match"

# Each copy in turn has the keys for a while; both play on to the result.
done_one="" done_two=""
for round in $(seq 60); do
  for n in one two; do
    w=win_$n
    d=done_$n
    [ -z "${!d}" ] || continue
    xdotool windowactivate --sync "${!w}" 2>/dev/null || xdotool windowfocus --sync "${!w}"
    if [ "$n" = one ]; then move=d; else move=a; fi
    xdotool keydown "$move"
    for _ in 1 2 3; do xdotool keydown w; sleep 0.4; xdotool keyup w; sleep 0.4; done
    xdotool keyup "$move"
    [ "$round" -ne 2 ] || import -window root "$out/play-$n.png"
    seen=$(shot "${!w}" "result-$n")
    # The results: a flat page, mostly the page's near-black, Again in red.
    if ! drawn "$seen" && [ "$(field "$seen" accent 2)" -gt 800 ] && awk -v d="$(field "$seen" dark 2)" 'BEGIN { exit !(d > 0.8) }'; then
      eval "done_$n=\$seen"
      eval "again_$n=$(($(field "$seen" accent 4) - $(geometry "${!w}" | cut -d' ' -f2)))"
    fi
  done
  [ -n "$done_one" ] && [ -n "$done_two" ] && break
done
cp "$work/double.log" "$out/double.log"
grep -q '"t":"result"' "$work/double.log" || die "the double sent no result"
[ -n "$done_one" ] || die "copy one came to no result"
[ -n "$done_two" ] || die "copy two came to no result"
# A window that fell out of step with the match says so in a line above
# Again; both list the same two places, so Again sits at the same height.
[ "$again_one" -eq "$again_two" ] || die "the results differ in height: Again at $again_one and $again_two px"
echo "arena duel: $(grep '"t":"result"' "$work/double.log")"
echo "arena duel: copy one's result: $(tr '\n' ' ' <<<"$done_one")"
echo "arena duel: copy two's result: $(tr '\n' ' ' <<<"$done_two")"
echo "arena duel: screenshots in $out"
