#!/usr/bin/env bash
# Runs `./run.sh meeting` on a desktop with a window manager, as a user runs
# it, several times in a row, and checks each run:
# - each participant shows in a Wine desktop of his own: once both have met,
#   the window manager of the run's display manages the two desktops, side
#   by side, and no window of their programs besides them;
# - nothing the run started is left running when it has ended: every
#   process of a run carries the run's mark in its environment, and none
#   may be found a few seconds after its end. The user ends each run as
#   run.sh says, by closing Alice's program (its quit button and a yes);
# - each participant's desktop has a task bar, whose entry of the program
#   brings his minimized window back when clicked (Wine lists no owned
#   window, and the window is the hidden main window's: the clicks it took
#   are printed).
#
#   run_meeting.sh <source root> <build folder> [runs, 1 by default]
#
# VISTELLE_UI_TYPE chooses the UI type (0 by default). What each run
# printed and its screen once the two had met stay in
# <build folder>/run-meeting/.
set -uo pipefail
root=$(cd "$1" && pwd)
build=$(cd "$2" && pwd)
runs=${3:-1}
ui=${VISTELLE_UI_TYPE:-0}
kept=$build/run-meeting
rm -rf "$kept"
mkdir -p "$kept"

mark=
# The processes that carry the mark of the current run.
marked() {
  local environ
  for environ in $(grep -lsxzF "RUN_MEETING_MARK=$mark" /proc/[0-9]*/environ); do
    environ=${environ%/environ}
    echo "${environ#/proc/}"
  done
}
describe() {  # describe <pid>...: one line each, its name and command line
  local pid
  for pid in "$@"; do
    echo "  $pid $(tr '\0' ' ' <"/proc/$pid/cmdline" 2>/dev/null | cut -c1-160)"
  done
}
# The Wine machine of the run's Brivant that logs into <who>.log.
prefix_of() {
  local pid
  for pid in $(marked); do
    tr '\0' ' ' <"/proc/$pid/cmdline" 2>/dev/null | grep -q 'Brivant\.exe' || continue
    grep -qzF "$1.log" "/proc/$pid/environ" 2>/dev/null || continue
    tr '\0' '\n' <"/proc/$pid/environ" 2>/dev/null | sed -n 's/^WINEPREFIX=//p'
    return 0
  done
  return 1
}
# hand <who> <arguments>: MeetingHand.exe in his machine, its screen's
# corner where his desktop's inside lies on the display.
hand() {
  local who=$1 prefix id x y
  shift
  prefix=$(prefix_of "$who") || { echo "no Brivant of $who runs"; return 1; }
  id=$(DISPLAY=$display xdotool search --name "^$who - Wine desktop\$" 2>/dev/null | tail -n 1)
  x=$(DISPLAY=$display xwininfo -id "$id" 2>/dev/null | sed -n 's/.*Absolute upper-left X: *//p')
  y=$(DISPLAY=$display xwininfo -id "$id" 2>/dev/null | sed -n 's/.*Absolute upper-left Y: *//p')
  WINEPREFIX=$prefix DISPLAY=$display VISTELLE_DISPLAY_ORIGIN="${x:-0} ${y:-0}" \
    "$VISTELLE_WINE" "$build/bin/tests/MeetingHand.exe" "$@" </dev/null 2>&1
}

# check_desktops <display>: the clients of its window manager are the two
# participants' desktops and nothing else, and the two do not overlap.
check_desktops() {
  local display=$1 id name fault= alice= bob= x y w h
  local -a at
  for id in $(DISPLAY=$display xprop -root _NET_CLIENT_LIST 2>/dev/null | sed -n 's/.*# //p' | tr -d ','); do
    name=$(DISPLAY=$display xdotool getwindowname "$id" 2>/dev/null)
    case $name in
      "alice - Wine desktop") alice=$id ;;
      "bob - Wine desktop") bob=$id ;;
      *) fault+="a window \"$name\" outside the desktops; " ;;
    esac
  done
  [ -n "$alice" ] || fault+="no desktop of Alice; "
  [ -n "$bob" ] || fault+="no desktop of Bob; "
  if [ -n "$alice" ] && [ -n "$bob" ]; then
    for id in "$alice" "$bob"; do
      eval "$(DISPLAY=$display xdotool getwindowgeometry --shell "$id" 2>/dev/null | grep -E '^(X|Y|WIDTH|HEIGHT)=')"
      at+=("${X:-0} ${Y:-0} ${WIDTH:-0} ${HEIGHT:-0}")
    done
    read -r x y w h <<<"${at[0]}"
    local bx by bw bh
    read -r bx by bw bh <<<"${at[1]}"
    if [ "$x" -lt $((bx + bw)) ] && [ "$bx" -lt $((x + w)) ] && [ "$y" -lt $((by + bh)) ] && [ "$by" -lt $((y + h)) ]; then
      fault+="the desktops overlap (Alice's ${w}x$h at $x,$y, Bob's ${bw}x$bh at $bx,$by); "
    fi
  fi
  [ -z "$fault" ] && return 0
  echo "$fault"
  return 1
}

. "$root/scripts/winenv.sh"
# The user's desktop, which outlives the runs: a display with a window
# manager, wide enough for the two participants' screens side by side.
winenv_tmp=$(mktemp -d /tmp/vistelle-run-meeting.XXXXXX)
finish() {
  local pid
  for pid in "${winenv_started_wms[@]}" "${winenv_started_displays[@]}"; do kill "$pid" 2>/dev/null; done
  rm -rf "$winenv_tmp"
}
trap finish EXIT
VISTELLE_WM=1 VISTELLE_SCREEN=2560x1440 winenv_start_display || exit 1
display=:$winenv_display

failed=0
for ((round = 1; round <= runs; round++)); do
  mark=run-meeting-$$-$round
  out=$kept/run-$round
  echo "run_meeting: run $round of $runs (UI type $ui)"
  # Its own sound server and Wine machines, as a user's run has them.
  env -u WINEPREFIX -u PULSE_SERVER -u XDG_RUNTIME_DIR -u VISTELLE_DESKTOPS_DIR -u VISTELLE_DESKTOPS_FILE \
    DISPLAY="$display" VISTELLE_BUILD="$build" VISTELLE_UI_TYPE="$ui" RUN_MEETING_MARK="$mark" \
    timeout -k 10 900 bash "$root/run.sh" meeting </dev/null >"$out.out" 2>"$out.err" &
  run=$!
  # Once both have met (run.sh names its servers after the invitation), the screen.
  verdict="the run ended before the participants met"
  while kill -0 "$run" 2>/dev/null; do
    if grep -q "^run: conference server on" "$out.out" 2>/dev/null; then
      # The program's windows may still be appearing: looked at until it is right, or for ten seconds.
      for _ in $(seq 1 20); do
        verdict=$(check_desktops "$display") && break
        sleep 0.5
      done
      DISPLAY=$display import -window root "$out.png" >/dev/null 2>&1
      # Each minimizes his window and brings it back from his desktop's task bar.
      if [ -z "$verdict" ]; then
        for who in alice bob; do
          hand "$who" restore-from-task-bar >"$out.$who-restore" ||
            verdict+="${verdict:+; }$who's window: $(cat "$out.$who-restore")"
        done
      fi
      # The user closes Alice's program; run.sh then ends.
      hand alice quit >"$out.quit" || verdict+="${verdict:+; }Alice's program could not be closed ($out.quit)"
      break
    fi
    sleep 0.5
  done
  # Closed, the program ends and so does run.sh, its machines stopped.
  for _ in $(seq 1 360); do kill -0 "$run" 2>/dev/null || break; sleep 0.5; done
  if kill -0 "$run" 2>/dev/null; then
    verdict+="${verdict:+; }run.sh still ran 3 minutes after the participants met; it is ended"
    kill "$run" 2>/dev/null
  fi
  wait "$run"
  status=$?
  [ "$status" -eq 0 ] || verdict+="${verdict:+; }run.sh ended with $status"
  # What it started ends with it: a process still there is given a few seconds.
  left=
  for _ in $(seq 1 20); do
    left=$(marked)
    [ -z "$left" ] && break
    sleep 0.5
  done
  if [ -n "$left" ]; then
    verdict+="${verdict:+; }left running after its end:"$'\n'"$(describe $left)"
    kill $left 2>/dev/null
    sleep 1
    kill -9 $(marked) 2>/dev/null
  fi
  if [ -n "$verdict" ]; then
    echo "run_meeting: run $round: $verdict ($out.out, $out.err, $out.png)"
    failed=$((failed + 1))
  else
    clicks=$(cat "$out.alice-restore" "$out.bob-restore" | sed -n 's/^back after \([0-9]*\) click.*/\1/p' | paste -sd/)
    echo "run_meeting: run $round: each participant in a desktop of his own, his minimized window back" \
      "from its task bar (clicks, Alice's/Bob's: $clicks); nothing left running"
  fi
done
echo "run_meeting: $((runs - failed)) of $runs runs as they should be"
[ "$failed" -eq 0 ]
