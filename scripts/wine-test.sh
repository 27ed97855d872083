#!/usr/bin/env bash
# Runs a test program under Wine (ctest's emulator, cmake/mingw-common.cmake):
#   wine-test.sh <wine> <program> [arguments]
# on the desktop ctest gave the test, or else on the run's own machine.
wine=$1
shift
. "$(dirname "${BASH_SOURCE[0]}")/desktop-env.sh"
exec "${VISTELLE_WINE:-$wine}" "$@"
