# Shared by the end-to-end scripts: sourced after `pids=()` is set up; every
# process started here is added to `pids` (or, for the program, `groups`)
# for the script's clean-up, `teardown`.
e2e_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
groups=()

# Starts the calling script again inside a network namespace of its own
# (isolated.sh), unless it already runs in one; call it first, with the
# script's arguments.
isolate() {
  [ "${BRAMBLE_NETNS:-}" = "$(readlink /proc/self/ns/net)" ] && return 0
  exec "$e2e_dir/isolated.sh" "$0" "$@"
}

# Starts "$@" in the background as the leader of a process group of its own,
# which the web processes it starts join; sets `app` to its pid (the group's
# id too), still our child.
start_group() {
  setsid "$@" &
  app=$!
  groups+=("$app")
}

# Whether process group $1 still has a member that is not a zombie (nobody
# may reap those, and they hold no files).
group_alive() {
  local p
  for p in $(pgrep -g "$1" 2>/dev/null); do
    case "$(sed 's/.*) //' "/proc/$p/stat" 2>/dev/null)" in Z* | "") ;; *) return 0 ;; esac
  done
  return 1
}

# Ends process group $1 and waits for all its members: TERM, then KILL for
# what is left after 10 s.
end_group() {
  kill -TERM -- "-$1" 2>/dev/null || true
  for _ in $(seq 100); do group_alive "$1" || break; sleep 0.1; done
  if group_alive "$1"; then
    kill -KILL -- "-$1" 2>/dev/null || true
    for _ in $(seq 50); do group_alive "$1" || break; sleep 0.1; done
  fi
  wait "$1" 2>/dev/null || true
}

# The scripts' clean-up: the program's groups end first, web processes and
# all, because they write into its folders until they are gone; then the
# other processes; then the folders given.
teardown() {
  local g p
  for g in "${groups[@]}"; do end_group "$g"; done
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; wait "$p" 2>/dev/null || true; done
  # The web view's helpers can still be writing their caches for a moment.
  [ $# -eq 0 ] || rm -rf "$@" 2>/dev/null || { sleep 1; rm -rf "$@" 2>/dev/null || true; }
}

# A private display (Xvfb, the openbox window manager, the xcompmgr
# compositor) on the first free number from $1, at geometry $2.
new_display() {
  local n=${1:-90} geometry=${2:-1920x1080x24}
  while [ -e "/tmp/.X$n-lock" ] || [ -e "/tmp/.X11-unix/X$n" ]; do n=$((n + 1)); done
  Xvfb ":$n" -screen 0 "$geometry" -nolisten tcp >/dev/null 2>&1 & pids+=($!)
  export DISPLAY=":$n"
  for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
  openbox >/dev/null 2>&1 & pids+=($!)
  xcompmgr >/dev/null 2>&1 & pids+=($!)
  sleep 1
}

# The display the caller has, else a private one.
ensure_display() { [ -n "${DISPLAY:-}" ] || new_display "$@"; }

# A search can fail outright when some other window goes away while it walks
# the window tree, so it is asked again.
find_named() {
  local id=""
  for _ in $(seq 100); do
    id=$(xdotool search --name "$1" 2>/dev/null | head -n1) && [ -n "$id" ] && break
    sleep 0.1
  done
  [ -n "$id" ] && echo "$id"
}

# The program with per-user folders under $2 and its log in $2/log, beside
# a system tray ($3: trayer, the default, or a tint2 panel with its tray) and
# a session bus of its own; the program is our direct child, so it can be
# stopped. The arena is off unless a further argument (VAR=value, passed to
# the program's environment) turns it on. Sets `app` to its pid and X, Y,
# WIDTH, HEIGHT to its tray icon's place; returns 1 when no icon comes.
start_beside_tray() {
  local program=$1 home=$2 tray=trayer
  shift 2
  case ${1:-} in trayer | tint2) tray=$1; shift ;; esac
  case $tray in
    trayer) trayer --edge top --align right --widthtype pixel --width 120 --height 32 >/dev/null 2>&1 & pids+=($!) ;;
    tint2) tint2 >/dev/null 2>&1 & pids+=($!) ;;
  esac
  sleep 0.5
  eval "$(dbus-launch --sh-syntax)"
  pids+=("$DBUS_SESSION_BUS_PID")
  in_home "$home"
  start_group "${run_env[@]}" BRAMBLE_ARENA=0 "$@" "$program" >"$home/log" 2>&1
  local tooltip="Bramble: Desktop Companions that live on your screen. Collect your Brambles." icon=""
  for _ in $(seq 100); do
    icon=$(xdotool search --name "^${tooltip}\$" 2>/dev/null | head -1) && [ -n "$icon" ] && break
    kill -0 "$app" 2>/dev/null || return 1
    sleep 0.2
  done
  [ -n "$icon" ] || return 1
  eval "$(xdotool getwindowgeometry --shell "$icon")"
}

# The presence port of a running copy.
port=37421
# One request to the presence port; prints the answer (empty when nobody listens).
ask() {
  timeout 3 bash -c 'exec 3<>"/dev/tcp/127.0.0.1/$1" || exit 0; printf "%b" "$2" >&3; cat <&3' _ "$port" "$1" \
    2>/dev/null || true
}
port_in_use() { (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; }
good_request="GET / HTTP/1.1\r\nHost: 127.0.0.1:$port\r\n\r\n"

# Waits until the copy with pid $1 has finished set-up: its presence answer
# then carries a body. Returns 1 when it ended first or a minute passed.
wait_for_set_up() {
  for _ in $(seq 120); do
    kill -0 "$1" 2>/dev/null || return 1
    case "$(ask "$good_request")" in *$'\r\n\r\nnot found') return 0 ;; esac
    sleep 0.5
  done
  return 1
}

# The seed of Math.random in every page the program shows, so that its pages
# choose the same in every run.
page_seed=${BRAMBLE_PAGE_SEED:-1747}

# An environment for the program whose per-user folders are all under $1,
# with the pages' seed, in `run_env`.
in_home() {
  run_env=(env -u APPDATA -u LOCALAPPDATA HOME="$1" XDG_CONFIG_HOME="$1/config" XDG_DATA_HOME="$1/data"
    XDG_CACHE_HOME="$1/cache" XDG_STATE_HOME="$1/state" BRAMBLE_PAGE_SEED="$page_seed")
}
