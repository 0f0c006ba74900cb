# The start every companion's run on the real stage shares, sourced by the
# run with HERE set to its folder and its own arguments: <bramble binary>
# <artifacts dir> [display number]. It isolates the run, starts the program
# on a display of its own and gives the helpers below; LOG is the stage log.
. "$HERE/../../e2e/common.sh"
isolate "$@"
BIN=$(realpath "$1")
OUT=$(realpath -m "$2")
mkdir -p "$OUT"
WORK=$(mktemp -d)
pids=()
cleanup() { [ ! -f "$WORK/log" ] || cp "$WORK/log" "$OUT/program.log"; teardown "$WORK"; }
trap cleanup EXIT
trap 'exit 1' INT TERM

new_display "${3:-90}" 1920x1080x24
xdpyinfo >/dev/null 2>&1 || { echo "FAIL no X display $DISPLAY"; exit 1; }
export HOME="$WORK"
if [ "${STAGE_TRAY:-0}" = 1 ]; then
  # Beside a tray, so companions can be put away the way a user does it.
  start_beside_tray "$BIN" "$WORK" || { echo "FAIL no tray icon"; exit 1; }
  ICON_X=$((X + WIDTH / 2)) ICON_Y=$((Y + HEIGHT / 2))
else
  in_home "$WORK"
  start_group "${run_env[@]}" "$BIN" >"$OUT/program.log" 2>&1
fi
LOG="$WORK/data/com.bramble.app/logs/stage.log"

# A user at the desk: the pointer moves now and then, so nobody is "away".
jiggle() { xdotool mousemove $((100 + $1 % 7)) 100; }
fail() { echo "FAIL $1"; [ -f "$LOG" ] && cp "$LOG" "$OUT/stage.log"; exit 1; }
wait_log() { # pattern seconds
  n=0
  while [ $n -lt $(($2 * 2)) ]; do
    jiggle $n
    if [ -f "$LOG" ] && grep -q -- "$1" "$LOG"; then return 0; fi
    sleep 0.5; n=$((n + 1))
  done
  return 1
}
shot() { import -window root "$OUT/$1.png"; }
# With STAGE_TRAY=1: the tray menu lists Hide, the bar, then one submenu per
# companion in roster order; a submenu's last item puts its companion away.
put_away() { # id name
  local row
  row=$(node -e 'const r = require(process.argv[1]).roster; console.log(r.findIndex((p) => p.id === process.argv[2]) + 3)' \
    "$HERE/../../../src/roster.json" "$1")
  [ "$row" -ge 3 ] || fail "$1 is not in the roster"
  xdotool mousemove "$ICON_X" "$ICON_Y" click 1; sleep 1
  for _ in $(seq "$row"); do xdotool key Down; sleep 0.1; done
  xdotool key Right; sleep 0.4; xdotool key Up; sleep 0.2; xdotool key Return
  wait_log "stage: $1 frame removed" 10 || fail "the tray's \"Put $2 away\" did not put $2 away"
}
# Jolter and Corvan both started (a build without assets has no bodies for them).
heroes_started() {
  local who no
  for who in Jolter Corvan; do
    wait_log "hero-$(echo "$who" | tr 'JC' 'jc'): .* started: screen" 30 && continue
    no=""
    grep -q "model not loaded" "$LOG" 2>/dev/null && no=" (no model: a build without assets?)"
    fail "$who did not start$no"
  done
}
