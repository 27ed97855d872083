#!/usr/bin/env bash
# Builds the suite and runs every test under Wine, then prints how long each
# phase took.
#   ./test.sh               all tests
#   ./test.sh -R pktparser  ctest arguments are passed on
set -uo pipefail
root=$(cd "$(dirname "$0")" && pwd)
build=${VISTELLE_BUILD:-$root/build}

phases=$(mktemp)
export VISTELLE_PHASES=$phases
started=$SECONDS
phase_start=$SECONDS
phase_end() {
  echo "$1 $((SECONDS - phase_start))" >>"$phases"
  phase_start=$SECONDS
}
report() {
  local status=$?
  echo "test.sh: phase times (s)"
  awk '{ printf "  %-16s %6d\n", $1, $2 }' "$phases"
  printf '  %-16s %6d\n' total $((SECONDS - started))
  rm -f "$phases"
  winenv_stop
  # A run that ends early does not leave the other architecture's check running on.
  [ -z "${check_pid:-}" ] || kill -- "-$check_pid" 2>/dev/null
  [ -z "${autogroup_was:-}" ] || echo "$autogroup_was" >"$autogroup_switch" 2>/dev/null
  exit "$status"
}
winenv_stop() { :; }
trap report EXIT

"$root/scripts/setup.sh" || exit 1
phase_end packages
# The other architecture's check (scripts/build.sh --check: its whole tree
# compiled and linked, never run) is built beside the tests, at the lowest
# priority: the tests leave most of the cores idle while they wait for Wine
# and its windows, and take them back whenever they need them
# (VISTELLE_CHECK=0 leaves it out).
VISTELLE_CHECK=0 "$root/scripts/build.sh" || exit 1
phase_start=$SECONDS

# The fuzzing harnesses are built natively only when a fuzz_ test is to run.
# (The list is read whole first: grep -q would leave ctest writing into a
# closed pipe, and pipefail would then count its SIGPIPE as "no fuzz test".)
cd "$build"
listed=$(ctest -N "$@" 2>/dev/null)
if grep -q ' fuzz_' <<<"$listed"; then
  cmake --build "$build" --target fuzzers || exit 1
  phase_end fuzzers
fi

# The kernel's session groups (autogroup) are off while the tests run, and
# put back as they were at the end. Wine starts every program without a
# console (Reelsmith, the recorders' helpers) in a session of its own, that
# is a scheduling group of its own, and on this kernel such a group could
# wait minutes for a core behind the busy tests of the run's own session
# (docs/platform.md): the test waiting for it ran into its time-out. Without
# root the switch cannot be set, and the run goes on with the groups on.
autogroup_switch=/proc/sys/kernel/sched_autogroup_enabled
autogroup_was=
if [ "$(cat "$autogroup_switch" 2>/dev/null)" = 1 ] && echo 0 2>/dev/null >"$autogroup_switch"; then
  autogroup_was=1
fi

check_log=$build/check.log
echo "test.sh: the other architecture's check builds beside the tests (log: $check_log)"
# A process group of its own, so that an early end stops all of it.
(unset VISTELLE_PHASES; exec setsid nice -n 19 "$root/scripts/build.sh" --check) >"$check_log" 2>&1 </dev/null &
check_pid=$!

. "$root/scripts/winenv.sh"
winenv_start
winenv_desktops
# Most of a test's time is spent waiting for Wine, its windows and its
# servers: a few more tests than cores keep the cores busy.
cores=$(nproc)
jobs=${VISTELLE_TEST_JOBS:-$((cores + 2 > 4 ? cores + 2 : 4))}
ctest --output-on-failure --timeout 600 -j "$jobs" "$@"
status=$?
phase_end tests
if [ -n "$check_pid" ]; then
  if ! wait "$check_pid"; then
    echo "test.sh: the other architecture's check failed; the end of $check_log:"
    tail -n 40 "$check_log"
    [ "$status" -ne 0 ] || status=1
  fi
  check_pid=
  phase_end check-after-tests
fi
exit "$status"
