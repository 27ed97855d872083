#!/usr/bin/env bash
# Brivant from its start to its logged-in conference window beside a minimal
# Win32 program (MeetingStart_bench.exe), twice in one run: on a bare Xvfb
# display, and with a window manager on it, as a user's desktop has. Each
# time in a machine of its own (prefix, display, PulseAudio).
# After the figures, the profile of the median run from its log.
#   bench/meeting/startup_bench.sh [runs] [all]     (after ./test.sh -R none)
# all: the profile lists every log line, not only the longest gaps.
# VISTELLE_STARTUP_DISPLAYS: "0" bare only, "1" with the window manager only.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${VISTELLE_BUILD:-$root/build}
runs=${1:-5}
shift || true
[ -f "$build/bin/bench/MeetingStart_bench.exe" ] ||
  { echo "startup_bench: $build/bin/bench/MeetingStart_bench.exe is missing (build first)" >&2; exit 1; }

for wm in ${VISTELLE_STARTUP_DISPLAYS:-0 1}; do
  (
    unset DISPLAY PULSE_SERVER
    export VISTELLE_WM=$wm
    . "$root/scripts/winenv.sh"
    trap winenv_stop EXIT
    winenv_start
    if [ "$wm" = 1 ]; then echo "== with a window manager (fluxbox)"; else echo "== bare Xvfb, no window manager"; fi
    "$VISTELLE_WINE" "$build/bin/bench/MeetingStart_bench.exe" "$runs" "$@" </dev/null >"$winenv_tmp/start.txt" 2>&1 ||
      { cat "$winenv_tmp/start.txt"; exit 1; }
    cat "$winenv_tmp/start.txt"
  )
done
