#!/usr/bin/env bash
# Runs the meeting test: two participants, each with a Wine prefix, a
# wineserver and a PulseAudio of their own, on the display of the test run.
# Alice's prefix runs meeting_test.exe, which starts the servers and Alice's
# Brivant; this script does for the test what only the host can do, one
# command file at a time in the run folder's host\ (see Host() in the test):
#   hand <arguments>                    MeetingHand.exe in Bob's prefix
#   start <program folder> <log>        Bob's Brivant
#   screen <picture.bmp>                the whole display, a 24-bit BMP
#   voice <from> <tone.raw> <to> <heard.raw> <seconds>
#                                       the tone (8 kHz mono, 16 bits) into
#                                       the microphone source of <from> while
#                                       the speaker of <to> is recorded
#
#   meeting.sh <source root> <tests folder> [gtest arguments]
set -uo pipefail
root=$1
tests=$2
shift 2
. "$root/scripts/winenv.sh"
. "$root/scripts/desktop-env.sh"

winpath() { local p=$1; printf 'Z:%s' "${p//\//\\}"; }
unixpath() { local p=${1#[Zz]:}; printf '%s' "${p//\\//}"; }

declare -A machine
agent_pid=
finish() {
  [ -n "$agent_pid" ] && kill "$agent_pid" 2>/dev/null && wait "$agent_pid" 2>/dev/null
  local who
  for who in alice bob; do
    [ -n "${machine[$who]:-}" ] && winenv_machine_stop "${machine[$who]}"
  done
}
trap finish EXIT

# VISTELLE_HEAPCHECK=1: Wine fills every freed block and holds it back for a
# while in both machines (GlobalFlag 0x20), each Brivant validates its heaps
# (CHeapWatch) and ends at the first write into freed memory, and Wine's own
# heap errors are printed (Alice's into the test's output, Bob's into bob.out).
heapcheck=${VISTELLE_HEAPCHECK:-0}
[ "$heapcheck" = 1 ] && export WINEDEBUG="$WINEDEBUG,err+heap"

for who in alice bob; do
  machine[$who]=$(mktemp -d /tmp/vistelle-run.XXXXXX)
  if ! winenv_machine "${machine[$who]}" "$tests/WarmUp.exe"; then
    echo "meeting: the machine of $who could not be made" >&2
    exit 1
  fi
  if [ "$heapcheck" = 1 ] &&
    ! (winenv_machine_env "${machine[$who]}" &&
      "$VISTELLE_WINE" reg add 'HKLM\System\CurrentControlSet\Control\Session Manager' /v GlobalFlag \
        /t REG_DWORD /d 0x20 /f </dev/null >/dev/null 2>&1); then
    echo "meeting: Wine's free checking could not be set for $who" >&2
    exit 1
  fi
done
run=${machine[alice]}/meeting
mkdir -p "$run/host"

# MEETING_OWN_DESKTOPS=1: each participant's machine shows its programs in a
# Wine desktop of its own, as ./run.sh meeting has it (without its task
# bar), wide enough for the window with its user list beside it: Alice's at
# the top of the display, Bob's below it (its lowest pixels, below the
# frames, under the window manager's tool bar). A machine's screen points are then relative to its
# desktop's corner, which its processes find in VISTELLE_DISPLAY_ORIGIN
# (testsupport/PointerHand.h).
declare -A origin
origin[alice]="0 0"
origin[bob]="0 0"
own_desktop() {  # own_desktop <who> <top>
  local who=$1 top=$2 at
  # Its frame at the top of its part of the display (scripts/winenv.sh).
  at=$(winenv_machine_env "${machine[$who]}" &&
    winenv_own_desktop "$who" 1180x500 0 "$top" "$tests/WarmUp.exe" "${machine[$who]}/desktop-ready" &&
    echo "$winenv_desktop_origin") || return 1
  origin[$who]=$at
  echo "meeting: $who's desktop at ${at/ /,}"
}
if [ "${MEETING_OWN_DESKTOPS:-0}" = 1 ]; then
  own_desktop alice 0 && own_desktop bob 505 || { echo "meeting: the desktops could not be made" >&2; exit 1; }
fi

on() {  # on <who> <command...>: a command on that participant's machine
  local who=$1
  shift
  (winenv_machine_env "${machine[$who]}" && export VISTELLE_DISPLAY_ORIGIN="${origin[$who]}" && "$@")
}

voice() {
  local from=$1 tone=$2 to=$3 heard=$4 seconds=$5 recorder
  on "$to" timeout "$seconds" parec --device=NullSpeaker.monitor --format=s16le --rate=8000 --channels=1 \
    --raw >"$(unixpath "$heard")" &
  recorder=$!
  sleep 0.5
  on "$from" pacat --device=micsink --format=s16le --rate=8000 --channels=1 --raw "$(unixpath "$tone")"
  wait "$recorder"
  return 0
}

serve() {
  local command base line words
  while :; do
    for command in "$run"/host/*.cmd; do
      [ -e "$command" ] || continue
      base=${command%.cmd}
      line=$(tr -d '"\r' <"$command")
      rm -f "$command"
      read -ra words <<<"$line"
      case ${words[0]} in
        hand)
          on bob timeout 120 "$VISTELLE_WINE" "$tests/MeetingHand.exe" "${words[@]:1}" </dev/null >"$base.out" 2>&1
          ;;
        start)
          (cd "$(unixpath "${words[1]}")" &&
            OUTSIDE_LOGGER_FILE=${words[2]} on bob "$VISTELLE_WINE" Brivant.exe </dev/null >"$run/bob.out" 2>&1 &)
          ;;
        screen)
          import -window root -type TrueColor "BMP3:$(unixpath "${words[1]}")" </dev/null >"$base.out" 2>&1
          ;;
        voice)
          voice "${words[@]:1}" </dev/null >"$base.out" 2>&1
          ;;
        *)
          echo "meeting: unknown host command: $line" >"$base.out"
          false
          ;;
      esac
      echo $? >"$base.rc.tmp"
      mv "$base.rc.tmp" "$base.rc"
    done
    sleep 0.1
  done
}
serve &
agent_pid=$!

MEETING_DIR=$(winpath "$run") on alice timeout 1200 "$VISTELLE_WINE" "$tests/meeting_test.exe" "$@" \
  </dev/null >"$run/test.out" 2>&1
result=$?
cat "$run/test.out"
# What the two programs and the servers wrote stays for a look after a failure.
kept=$tests/../../meeting
[ "$heapcheck" = 1 ] && kept=$kept-heapcheck
rm -rf "$kept"
mkdir -p "$kept"
cp "$run"/*.log "$run"/*.transcript "$run"/*.bmp "$run"/*.out "$kept"/ 2>/dev/null
exit $result
