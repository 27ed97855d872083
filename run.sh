#!/usr/bin/env bash
# Installs what is missing, builds the suite and starts it on this machine.
#   ./run.sh            Brivant with the test camera, logged in to the stand-in servers
#   ./run.sh meeting    and a second participant who joins it in a meeting
#   ./run.sh update     the launcher installs a newer version first (also VISTELLE_RUN_UPDATE=1)
set -uo pipefail
root=$(cd "$(dirname "$0")" && pwd)
mode=${1:-}
if [ -n "$mode" ] && [ "$mode" != meeting ] && [ "$mode" != update ]; then
  echo "usage: ./run.sh [meeting|update]" >&2
  exit 2
fi
. "$root/scripts/demo-machine.sh"
demo_give_network bash "$0" "$@" || exit 1
"$root/scripts/setup.sh" || exit 1
# The demo needs the runnable build of what it starts (the target
# demo_machine: the product and the stand-ins); test.sh builds the rest.
"$root/scripts/build.sh" demo_machine || exit 1
build=${VISTELLE_BUILD:-$root/build}
bin="$build/bin"

# A display started here gets a window manager, as a user's desktop has one
# (VISTELLE_WM=0 leaves it bare).
export VISTELLE_WM=${VISTELLE_WM:-1}
ui=${VISTELLE_UI_TYPE:-1}

# In a meeting each participant's machine shows its programs on a screen of
# its own, a Wine desktop with a task bar, as large as the UI type's meeting
# window with its user list above the task bar (20 pixels high): UI type 0
# lists the users beside its window, UI type 2 in a panel of its own, UI
# type 1 inside the window. A display started here is wide enough for the
# two screens side by side, with the window manager's frames and tool bar.
case $ui in
  0) screen=1170x580 ;;
  2) screen=1186x624 ;;
  *) screen=768x568 ;;
esac
if [ "$mode" = meeting ] && [ -z "${DISPLAY:-}" ]; then
  export VISTELLE_SCREEN=$((2 * ${screen%x*} + 40))x$((${screen#*x} + 80))
fi
if [ "$ui" = 2 ]; then
  echo "run: UI type 2 logs in only with the product's own camera models; this machine gets the test camera" \
    "that stands in for one of them (Test Zed Camera)"
fi
. "$root/scripts/winenv.sh"

second=
stop_all() {
  # The participants leave before their servers and machines go.
  demo_quit ${WINEPREFIX:+"$WINEPREFIX"} ${second:+"$second/prefix"}
  demo_machine_stop
  [ -n "$second" ] && winenv_machine_stop "$second"
  winenv_stop
}
trap stop_all EXIT
winenv_start

# The machine as the installation leaves it, and the servers the buttons
# talk to (scripts/demo-machine.sh); what they write goes to build/demo.
demo=$build/demo
mkdir -p "$demo"
demo_servers_start "$build" "$demo" || exit 1
demo_install alice "$ui" || exit 1

# The two screens side by side where the display is wide enough, their
# window manager's frames beside each other; on a smaller display Alice's
# screen takes the top right corner and Bob's the bottom left. Each is made
# before the programs of its machine start, and stays until the machine
# stops (scripts/winenv.sh).
own_screen() {  # own_screen <name> <left> <top> <folder of the machine>
  winenv_own_desktop "$1" "$screen" "$2" "$3" "$bin/tests/WarmUp.exe" "$4/$1-desktop-ready" shell
}
logged_in() { demo_logged_in "$1"; }
# The launcher starts Brivant: a process of this machine whose command line names it.
brivant_running() { [ -n "$(demo_brivant_pids "$WINEPREFIX")" ]; }
wait_for() {  # wait_for <seconds> <command...>
  local seconds=$1
  shift
  for _ in $(seq 1 $((seconds * 5))); do "$@" && return 0; sleep 0.2; done
  return 1
}

if [ "$mode" = meeting ]; then
  read -r screen_width screen_height < <(xdotool getdisplaygeometry 2>/dev/null || echo "1280 1024")
  if [ $((2 * ${screen%x*} + 20)) -le "$screen_width" ]; then
    alice_at="0 0" bob_at="$((${screen%x*} + 20)) 0"
  else
    alice_at="$((screen_width - ${screen%x*})) 0" bob_at="0 $((screen_height - ${screen#*x} - 40))"
    echo "run: the display ($screen_width x $screen_height) is smaller than two screens of $screen side by side:" \
      "Bob's covers a corner of Alice's"
  fi
  own_screen alice $alice_at "$(dirname "$WINEPREFIX")" || exit 1
fi
# As a user starts the suite: the launcher asks the update server for the
# current version (and with "update" installs the newer one first), starts
# Brivant and ends on its start signal.
launch=
[ "$mode" = update ] || [ -n "${VISTELLE_RUN_UPDATE:-}" ] && launch=update
demo_launch $launch || exit 1
if wait_for 120 eval '! kill -0 "$demo_launcher_pid" 2>/dev/null'; then
  if demo_start_signal_sent "$demo"; then
    echo "run: RuvoRun started Brivant and ended on its start signal"
  else
    echo "run: RuvoRun ended without Brivant's start signal ($demo/ruvorun.out, $demo/alice.log)" >&2
  fi
  if [ "$launch" = update ]; then
    echo "run: the launcher installed the update first (installer: $(tr '\n' ' ' <"$demo/installer.log" 2>/dev/null))"
  fi
else
  echo "run: RuvoRun still runs after 120 s" >&2
fi
if [ "$mode" = meeting ]; then
  # Bob: a machine of his own (prefix, wineserver, PulseAudio) on the same
  # display, installed the same way; he starts Brivant himself.
  second=$(mktemp -d /tmp/vistelle-run.XXXXXX)
  winenv_machine "$second" "$bin/tests/WarmUp.exe" || exit 1
  # His machine is installed and his screen made before anything else runs
  # there (the hands below press his buttons in it).
  (winenv_machine_env "$second" && demo_install bob "$ui" && own_screen bob $bob_at "$second") ||
    { echo "run: the second participant's machine could not be prepared" >&2; exit 1; }
  (winenv_machine_env "$second" && cd "$demo/bob" &&
    OUTSIDE_LOGGER_FILE=$(demo_winpath "$demo/bob.log") OUTSIDE_MSPAINT_LOG=$(demo_winpath "$demo/mspaint-bob.log") \
    exec "$VISTELLE_WINE" Brivant.exe </dev/null >"$demo/bob.out" 2>&1 &)
  hand() { "$VISTELLE_WINE" "$bin/tests/MeetingHand.exe" "$@" </dev/null >/dev/null 2>&1; }
  bob_hand() { (winenv_machine_env "$second" && hand "$@"); }
  # UI types 0 and 2 log in from their login button, which each presses
  # once the window shows, as a user does; UI type 1 logs in at start.
  if [ "$ui" != 1 ]; then
    wait_for 120 hand button 10 || echo "run: Alice's login button could not be pressed" >&2
    wait_for 120 bob_hand button 10 || echo "run: Bob's login button could not be pressed" >&2
  fi
  # Once both are logged in, Alice invites Bob from her user list and confirms.
  if wait_for 120 logged_in alice && wait_for 120 logged_in bob; then
    wait_for 30 hand invite bob && wait_for 30 hand answer-boxes
  else
    echo "run: the participants did not log in ($demo/alice.log, $demo/bob.log)" >&2
  fi
fi

echo "run: conference server on 127.0.0.1:$demo_conf_port, relay server on 127.0.0.1:$demo_relay_port," \
  "fax service on 127.0.0.1:$demo_fax_port, file server on 127.0.0.1:$demo_file_port," \
  "update server on $demo_update_address:$demo_update_port; logs in $demo"
if [ ${#winenv_started_displays[@]} -gt 0 ]; then
  # No display of its own: the suite runs on Xvfb, and a screenshot shows how it came up.
  wait_for 120 logged_in alice || echo "run: Brivant did not log in within 120 s ($demo/alice.log)" >&2
  sleep "${VISTELLE_RUN_SECONDS:-10}"
  if import -window root "$build/brivant.png"; then
    echo "run: the screen is in $build/brivant.png"
  else
    echo "run: no screenshot could be taken of display $DISPLAY" >&2
  fi
else
  echo "run: Brivant is showing on display $DISPLAY; close it to end"
  wait_for 120 brivant_running
  while brivant_running; do sleep 1; done
fi
