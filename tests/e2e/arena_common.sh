# What the arena's end-to-end runs share; sourced after common.sh, with
# $here and $out set.

# The first visible arena window (of the process $2, if given), waited for up
# to $1 tries of 0.2 s; printed, or fails.
arena_window() {
  local id="" by=()
  [ -n "${2:-}" ] && by=(--all --pid "$2")
  for _ in $(seq "$1"); do
    id=$(xdotool search "${by[@]}" --onlyvisible --name '^Bramble Arena$' 2>/dev/null | head -1) && [ -n "$id" ] && break
    sleep 0.2
  done
  [ -n "$id" ] && echo "$id"
}
# x y width height of window $1.
geometry() { xwininfo -id "$1" | awk '/Absolute upper-left X/{x=$NF} /Absolute upper-left Y/{y=$NF} /Width/{w=$NF} /Height/{h=$NF} END{print x, y, w, h}'; }
# What screenshot $1 shows inside the box $2..$5.
look_at() { node "$here/arena_look.mjs" "$out/$1.png" "$2" "$3" "$4" "$5"; }
# Field $2's column $3 of a look.
field() { awk -v k="$2" '$1 == k { print $'"$3"' }' <<<"$1"; }
# A drawn desk: many colours, little of the page's near-black.
drawn() { [ "$(field "$1" colours 2)" -gt 300 ] && awk -v d="$(field "$1" dark 2)" 'BEGIN { exit !(d < 0.2) }'; }
