# The two peers every stage benchmark prints beside the program, on the same
# desktop. Sourced: peers_found checks they are installed; measure_peers
# runs each in turn under the sourcing script's own measure() (pid, label),
# noting its pid in pids for the clean-up.
xsnow=$(command -v xsnow || echo /usr/games/xsnow)
xpenguins=$(command -v xpenguins || echo /usr/games/xpenguins)
peers_found() {
  local p
  for p in "$xsnow" "$xpenguins"; do [ -x "$p" ] || { echo "$p is not installed" >&2; exit 1; }; done
}
measure_peers() {
  local snow peng
  "$xsnow" >/dev/null 2>&1 & snow=$!
  pids+=($snow)
  sleep 3
  measure "$snow" "xsnow"
  kill "$snow"; wait "$snow" 2>/dev/null || true
  "$xpenguins" -q >/dev/null 2>&1 & peng=$!
  pids+=($peng)
  sleep 3
  measure "$peng" "xpenguins"
}
