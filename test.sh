#!/usr/bin/env bash
# Builds the suite and runs every test under Wine.
#   ./test.sh               all tests
#   ./test.sh -R pktparser  ctest arguments are passed on
set -uo pipefail
root=$(cd "$(dirname "$0")" && pwd)
"$root/scripts/setup.sh" || exit 1
"$root/scripts/build.sh" || exit 1

. "$root/scripts/winenv.sh"
trap winenv_stop EXIT
winenv_start

cd "${VISTELLE_BUILD:-$root/build}"
ctest --output-on-failure --timeout 600 -j "$(nproc)" "$@"
