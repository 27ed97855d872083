#!/usr/bin/env bash
# Runs the fuzzing harnesses (fuzz/README.md).
#   fuzz/run.sh NAME SECONDS [libFuzzer options]   one harness, e.g. fuzz/run.sh tsdemux 600
#   fuzz/run.sh all SECONDS [libFuzzer options]    every harness, VISTELLE_FUZZ_JOBS (nproc) at a time
#   fuzz/run.sh --list                             the harnesses
#   fuzz/run.sh --brief NAME SECONDS               what ctest runs: seeds only, no build
# The harnesses are built first into <build>/fuzz/native (build/ unless
# VISTELLE_BUILD names another). A run grows its corpus in <build>/fuzz/corpus/NAME
# and keeps what fails in <build>/fuzz/findings/NAME; fuzz/corpus/NAME, the
# seeds, is only read.
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${VISTELLE_BUILD:-$root/build}
out=${VISTELLE_FUZZ_DIR:-$build/fuzz}
bin=$out/native

usage() {
  sed -n '2,5s/^# \{0,1\}//p' "$0" >&2
  exit 2
}

build_harnesses() {
  if [ ! -f "$bin/build.ninja" ]; then
    cmake -S "$root/fuzz/native" -B "$bin" -G Ninja -DCMAKE_CXX_COMPILER=clang++ \
      -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null || exit 1
  fi
  cmake --build "$bin" >/dev/null || { cmake --build "$bin"; exit 1; }
}

harnesses() {
  for path in "$bin"/*_fuzz; do
    [ -x "$path" ] && basename "$path" _fuzz
  done
}

# run NAME SECONDS WORK-CORPUS [libFuzzer options]
run() {
  local name=$1 seconds=$2 work=$3
  shift 3
  local program=$bin/${name}_fuzz seeds=$root/fuzz/corpus/$name findings=$out/findings/$name
  if [ ! -x "$program" ]; then
    echo "fuzz: no harness $name (fuzz/run.sh --list)" >&2
    return 2
  fi
  mkdir -p "$work" "$findings"
  local corpora=("$work")
  [ -d "$seeds" ] && corpora+=("$seeds")
  "$program" -max_total_time="$seconds" -timeout=30 -print_final_stats=1 -artifact_prefix="$findings/" \
    "$@" "${corpora[@]}"
}

executions() {
  sed -n 's/^stat::number_of_executed_units: *//p' "$1" | tail -n 1
}

[ $# -ge 1 ] || usage
case $1 in
  --list)
    build_harnesses
    harnesses
    ;;
  --brief)
    [ $# -eq 3 ] || usage
    # A fresh corpus each time, so that the run starts from the seeds alone.
    rm -rf "$out/brief/$2"
    run "$2" "$3" "$out/brief/$2"
    ;;
  all)
    [ $# -ge 2 ] || usage
    seconds=$2
    shift 2
    build_harnesses
    mkdir -p "$out/logs"
    jobs=${VISTELLE_FUZZ_JOBS:-$(nproc)}
    declare -A pids
    for name in $(harnesses); do
      while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do wait -n; done
      run "$name" "$seconds" "$out/corpus/$name" "$@" >"$out/logs/$name.log" 2>&1 &
      pids[$name]=$!
    done
    failed=0
    for name in $(harnesses); do
      wait "${pids[$name]}"
      status=$?
      result=passed
      if [ $status -ne 0 ]; then
        result="FAILED ($status): $out/logs/$name.log"
        failed=1
      fi
      printf '%-14s %12s executions  %s\n' "$name" "$(executions "$out/logs/$name.log")" "$result"
    done
    exit $failed
    ;;
  -*)
    usage
    ;;
  *)
    [ $# -ge 2 ] || usage
    build_harnesses
    name=$1 seconds=$2
    shift 2
    run "$name" "$seconds" "$out/corpus/$name" "$@"
    ;;
esac
