# Jolter's pet menu as a user works it, for the runs on the real stage:
# sourced after stage-run.sh (it uses LOG, OUT, HERE, shot, jiggle, fail).
# The menu's items are found by the places the stage logs for them.

# The latest logged places of one view of a companion's menu; "label x,y"
# (page points, y up) comes back as "x y" on the screen.
place() { # id view label
  grep -a "stage: menu $1 $2: " "$LOG" | tail -1 | sed "s/^.*stage: menu $1 $2: //" | tr ';' '\n' | sed 's/^ *//' |
    awk -v want="$3" -v h=1080 '{ p = $NF; $NF = ""; sub(/ +$/, ""); if ($0 == want) { split(p, a, ","); print a[1], h - a[2]; exit } }'
}
views() { grep -ac "stage: menu $1 $2: " "$LOG" || true; }
# Picks an item of a view that shows next; waits for that view's line.
pick() { # id view label next-view
  local had p
  had=$(views "$1" "$4")
  p=$(place "$1" "$2" "$3") || true
  [ -n "$p" ] || fail "no \"$3\" in $1's $2 menu: $(grep -a "stage: menu $1 $2: " "$LOG" | tail -1)"
  # The capsule steps after its companion until the pointer is near it:
  # follow its logged place until it holds still under the pointer.
  local q
  for _ in 1 2 3 4; do
    # shellcheck disable=SC2086
    xdotool mousemove $p; sleep 0.4
    q=$(place "$1" "$2" "$3") || true
    [ -z "$q" ] || [ "$q" = "$p" ] && break
    p=$q
  done
  # A press held long enough for the stage to see the button down, even
  # when its tick comes late: a press it misses is input with the pointer
  # still and no button, which it reads as a key, and a key holds
  # Playtime's call-in back for 10 s.
  xdotool mousedown 1; sleep 0.4; xdotool mouseup 1
  [ "$4" = none ] && return 0
  # The new view fades in once drawn.
  for _ in $(seq 20); do [ "$(views "$1" "$4")" -gt "$had" ] && { sleep 1.5; return 0; }; sleep 0.25; done
  fail "\"$3\" did not show $1's $4 menu"
}
# A right press on Jolter, wherever he goes (press.mjs follows him), until
# his menu opens. A menu that opens late is waited for, as the next press on
# him would close it again.
menu() { # shot
  local opens presses
  for try in $(seq 1 12); do
    jiggle "$try"
    opens=$(grep -ac "stage: menu hero-jolter open" "$LOG" || true)
    presses=$(grep -ac ": press button 2: menu" "$LOG" || true)
    node "$HERE/press.mjs" 15 3 >/dev/null || continue
    sleep 0.6
    xdotool mouseup 3
    for _ in 1 2 3 4 5 6; do
      if [ "$(grep -ac "stage: menu hero-jolter open" "$LOG" || true)" -gt "$opens" ]; then
        sleep 1.5; shot "$1"; return 0
      fi
      sleep 0.3
    done
    # A press that reached no page lands on the desktop, whose own menu takes
    # the keys until Escape. That key is the user typing, which holds the
    # plays back for a while: the next try waits it out.
    if [ "$(grep -ac ": press button 2: menu" "$LOG" || true)" -eq "$presses" ]; then
      xdotool key Escape; sleep 11
    fi
  done
  fail "no right press opened Jolter's menu"
}
