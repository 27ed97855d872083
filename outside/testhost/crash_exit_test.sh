#!/usr/bin/env bash
# A test program that crashes must fail its test: runs CrashExit.exe, which
# faults, as ctest runs every test program, and expects a failing status and
# Wine's one line on the fault with its address.
#   crash_exit_test.sh <ctest's emulator and its arguments> <CrashExit.exe>
# A debugger attached to the crashed program (Wine's winedbg prints a
# backtrace) let some crashes end with status 0: the prefix has none
# (scripts/winenv.sh), and a backtrace here means one came back.
output=$("$@" 2>&1 </dev/null)
status=$?
printf '%s\n' "$output"
fail=0
if [ "$status" -eq 0 ]; then
  echo "crash_exit_test: the crashed program ended with status 0"
  fail=1
fi
if ! grep -q 'Unhandled page fault on write access to 0\+ at address [0-9A-Fa-f]\+' <<<"$output"; then
  echo "crash_exit_test: Wine did not report the fault with its address"
  fail=1
fi
if grep -q '^Backtrace:' <<<"$output"; then
  echo "crash_exit_test: a debugger attached to the crashed program; its detach races the program's end, which then may report status 0"
  fail=1
fi
exit "$fail"
