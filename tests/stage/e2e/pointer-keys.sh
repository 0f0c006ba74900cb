# Sourced after stage-run.sh by the runs that watch the plays: its jiggle
# leaves out a move to where the pointer already is. Such a move resets the
# idle clock without moving, which the stage reads as a key press, and a key
# holds plays back (a Playtime's call-in) or stops a running chase.
jiggle() {
  local x=$((100 + 10#$1 % 7))  # a count may come zero-padded
  case "$(xdotool getmouselocation 2>/dev/null)" in "x:$x y:100 "*) return 0 ;; esac
  xdotool mousemove "$x" 100
}
