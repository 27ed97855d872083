#!/usr/bin/env bash
# Installs what is missing, builds the suite and starts it on this machine.
set -uo pipefail
root=$(cd "$(dirname "$0")" && pwd)
"$root/scripts/setup.sh" || exit 1
"$root/scripts/build.sh" || exit 1

. "$root/scripts/winenv.sh"
trap winenv_stop EXIT
winenv_start

echo "run: the suite's smoke dialog is showing on display $DISPLAY; close it to end"
"$VISTELLE_WINE" "$root/build/bin/tests/GuiSmokeDemo.exe"
