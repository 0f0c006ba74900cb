#!/usr/bin/env bash
# Time for a second copy to end while a first copy runs: starts one copy,
# then the program again `runs` times, and prints the times in milliseconds.
# Usage: bench/second-start.sh <program> [runs]
set -euo pipefail
program=$(realpath "$1")
runs=${2:-20}
port=37421

work=$(mktemp -d)
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; wait "$p" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

ask() {
  timeout 3 bash -c 'exec 3<>"/dev/tcp/127.0.0.1/$1" || exit 0; printf "%b" "$2" >&3; cat <&3' _ "$port" "$1" \
    2>/dev/null || true
}
port_in_use() { (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; }
port_in_use && { echo "port $port is taken; stop the running copy first" >&2; exit 1; }

if [ -z "${DISPLAY:-}" ]; then
  n=90
  while [ -e "/tmp/.X$n-lock" ] || [ -e "/tmp/.X11-unix/X$n" ]; do n=$((n + 1)); done
  Xvfb ":$n" -screen 0 1280x800x24 -nolisten tcp >/dev/null 2>&1 & pids+=($!)
  export DISPLAY=":$n"
  for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
fi

home="$work/home"
mkdir -p "$home"
run_env=(env -u APPDATA -u LOCALAPPDATA HOME="$home" XDG_CONFIG_HOME="$home/config" XDG_DATA_HOME="$home/data"
  XDG_CACHE_HOME="$home/cache")
"${run_env[@]}" "$program" >"$work/first.log" 2>&1 & pids+=($!)
good="GET / HTTP/1.1\r\nHost: 127.0.0.1:$port\r\n\r\n"
for _ in $(seq 120); do
  case "$(ask "$good")" in *$'\r\n\r\nnot found') break ;; esac
  sleep 0.5
done

times=()
for _ in $(seq "$runs"); do
  start=$(date +%s%N)
  rc=0
  "${run_env[@]}" "$program" >/dev/null 2>&1 || rc=$?
  end=$(date +%s%N)
  [ "$rc" -eq 0 ] || { echo "second copy ended with $rc" >&2; exit 1; }
  times+=($(((end - start) / 1000)))
done
sorted=($(printf '%s\n' "${times[@]}" | sort -n))
ms() { printf '%d.%03d' $(($1 / 1000)) $(($1 % 1000)); }
echo "second start: $runs runs while a first copy runs"
echo "  fastest   $(ms "${sorted[0]}") ms"
echo "  median    $(ms "${sorted[$((runs / 2))]}") ms"
echo "  slowest   $(ms "${sorted[$((runs - 1))]}") ms"
