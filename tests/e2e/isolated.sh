#!/usr/bin/env bash
# Runs a command in a network namespace of its own, with only loopback up, so
# the presence port it binds is its own: a copy of the program running on
# this machine, or another test, cannot answer in its place. Root gets a bare
# network namespace; anyone else one inside a user namespace. Where neither
# can be made the command does not run at all: an end-to-end test run beside
# a live copy would pass or fail by chance.
# The X display of the caller is still reached through its socket file; the
# abstract socket X servers also listen on is per network namespace.
#
#   tests/e2e/isolated.sh <command> [args...]
set -euo pipefail
[ $# -gt 0 ] || { echo "usage: isolated.sh <command> [args...]" >&2; exit 2; }
if [ "$(id -u)" -eq 0 ]; then flags=(--net); else flags=(--map-root-user --net); fi
if ! err=$(unshare "${flags[@]}" ip link set lo up 2>&1); then
  echo "isolated: cannot give the test a network namespace of its own (unshare ${flags[*]}: ${err:-failed})." >&2
  echo "isolated: run it as root, or allow user namespaces (sysctl user.max_user_namespaces," >&2
  echo "isolated: kernel.apparmor_restrict_unprivileged_userns=0); it does not run un-isolated." >&2
  exit 1
fi
# BRAMBLE_NETNS names the namespace made here, so a script can tell it runs
# inside one (see `isolate` in common.sh).
exec unshare "${flags[@]}" -- bash -c \
  'ip link set lo up && BRAMBLE_NETNS=$(readlink /proc/self/ns/net) && export BRAMBLE_NETNS && exec "$@"' \
  isolated "$@"
