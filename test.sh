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
  exit "$status"
}
winenv_stop() { :; }
trap report EXIT

"$root/scripts/setup.sh" || exit 1
phase_end packages
"$root/scripts/build.sh" || exit 1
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
exit "$status"
