# Shared by the end-to-end scripts: sourced after `pids=()` is set up; every
# process started here is added to `pids` for the script's clean-up.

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
# a session bus of its own; the program is our
# direct child, so it can be stopped. Sets `app` to its pid and X, Y, WIDTH,
# HEIGHT to its tray icon's place; returns 1 when no icon comes.
start_beside_tray() {
  local program=$1 home=$2
  case ${3:-trayer} in
    trayer) trayer --edge top --align right --widthtype pixel --width 120 --height 32 >/dev/null 2>&1 & pids+=($!) ;;
    tint2) tint2 >/dev/null 2>&1 & pids+=($!) ;;
  esac
  sleep 0.5
  eval "$(dbus-launch --sh-syntax)"
  pids+=("$DBUS_SESSION_BUS_PID")
  env -u APPDATA -u LOCALAPPDATA HOME="$home" XDG_CONFIG_HOME="$home/config" XDG_DATA_HOME="$home/data" \
    XDG_CACHE_HOME="$home/cache" BRAMBLE_ARENA=0 "$program" >"$home/log" 2>&1 &
  app=$!
  pids+=($app)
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

# An environment whose per-user folders are all under $1, in `run_env`.
in_home() {
  run_env=(env -u APPDATA -u LOCALAPPDATA HOME="$1" XDG_CONFIG_HOME="$1/config" XDG_DATA_HOME="$1/data"
    XDG_CACHE_HOME="$1/cache")
}
