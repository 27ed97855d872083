#!/usr/bin/env bash
# Runs the demo test: the machine prepared by scripts/demo-machine.sh, as
# ./run.sh prepares it, the suite started through the launcher RuvoRun, and
# demo_test.exe in the same Wine machine pressing the window's commands; for
# UI types 0 and 1 (VISTELLE_DEMO_UI names others), each on a fresh
# installation of the program folder.
#
#   demo.sh <source root> <build folder> [gtest arguments]
set -uo pipefail
root=$1
build=$2
. "$root/scripts/demo-machine.sh"
demo_give_network bash "$0" "$@" || exit 1
shift 2
. "$root/scripts/winenv.sh"
. "$root/scripts/desktop-env.sh"

demo=$build/demo-test
mkdir -p "$demo"
trap demo_machine_stop EXIT
demo_servers_start "$build" "$demo" || exit 1

result=0
for ui in ${VISTELLE_DEMO_UI:-0 1}; do
  echo "demo: UI type $ui"
  demo_install alice "$ui" || exit 1
  demo_launch || exit 1
  # The launcher asks the update server, starts the program and ends on its start signal.
  for _ in $(seq 1 600); do kill -0 "$demo_launcher_pid" 2>/dev/null || break; sleep 0.2; done
  if kill -0 "$demo_launcher_pid" 2>/dev/null; then
    echo "demo: the launcher still runs after 120 s" >&2
    result=1
  fi
  if ! grep -q "QUERY command 2" "$demo/update.transcript" 2>/dev/null; then
    echo "demo: the launcher did not ask the update server ($demo/update.transcript)" >&2
    result=1
  fi
  if ! demo_start_signal_sent "$demo"; then
    echo "demo: the program did not signal the launcher ($demo/alice.log)" >&2
    result=1
  fi
  # run.sh on a display of its own asks about once a second whether the
  # program still runs, from a shell of the program's machine: the answer
  # names it, and nothing else is printed.
  brivant_pids=$( (demo_brivant_pids "$WINEPREFIX" 2>"$demo/brivant-pids.err"))
  if [ -z "$brivant_pids" ] || [ -s "$demo/brivant-pids.err" ]; then
    echo "demo: the program's process was not found alone (found \"$brivant_pids\"," \
      "printed \"$(cat "$demo/brivant-pids.err")\")" >&2
    result=1
  fi
  DEMO_DIR=$(demo_winpath "$demo") DEMO_UI=$ui timeout 600 "$VISTELLE_WINE" "$build/bin/tests/demo_test.exe" "$@" \
    </dev/null >"$demo/test-ui$ui.out" 2>&1 || result=1
  cat "$demo/test-ui$ui.out"
  cp "$demo/alice.log" "$demo/alice-ui$ui.log" 2>/dev/null
  # The last case quits the program; when it could not, the program is ended
  # here, so that the next UI type starts alone as a user's start does.
  left=$(demo_brivant_pids "$WINEPREFIX" 2>/dev/null)
  if [ -n "$left" ]; then
    echo "demo: the program (process $left) still runs after UI type $ui's test; it is ended" >&2
    result=1
    demo_quit "$WINEPREFIX" || kill -9 $left 2>/dev/null
  fi
  # The update server of this start goes with it; the next start has its own.
  demo_machine_stop_update
done
exit $result
