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
  # A run that ends early does not leave the 32-bit build running on.
  [ -z "${i686_pid:-}" ] || kill -- "-$i686_pid" 2>/dev/null
  exit "$status"
}
winenv_stop() { :; }
trap report EXIT

"$root/scripts/setup.sh" || exit 1
phase_end packages
# The 32-bit check (scripts/build.sh --i686: compiled and linked, never run,
# on a host that cannot run it) is built beside the tests, at the lowest
# priority: the tests leave most of the cores idle while they wait for Wine
# and its windows, and take them back whenever they need them. build.sh
# --i686 itself decides whether this machine needs the check (VISTELLE_I686).
VISTELLE_I686=0 "$root/scripts/build.sh" || exit 1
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

i686_log=$build/i686-check.log
echo "test.sh: the 32-bit check, where this machine needs one, builds beside the tests (log: $i686_log)"
# A process group of its own, so that an early end stops all of it.
(unset VISTELLE_PHASES; exec setsid nice -n 19 "$root/scripts/build.sh" --i686) >"$i686_log" 2>&1 </dev/null &
i686_pid=$!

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
if [ -n "$i686_pid" ]; then
  if ! wait "$i686_pid"; then
    echo "test.sh: the 32-bit check failed; the end of $i686_log:"
    tail -n 40 "$i686_log"
    [ "$status" -ne 0 ] || status=1
  fi
  i686_pid=
  phase_end i686-after-tests
fi
exit "$status"
