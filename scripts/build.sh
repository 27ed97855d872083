#!/usr/bin/env bash
# Configures and builds the suite. The runnable build, for the architecture
# this machine runs under Wine (scripts/arch.sh: i686, the product, where the
# kernel runs 32-bit code; x86_64 elsewhere), goes to build/ (program folder
# build/bin). The other architecture's whole tree, tests and benchmarks too,
# is compiled and linked (never run) in build/<other arch>, unoptimised, so
# that a change that breaks either build cannot pass on a machine of the
# other kind (VISTELLE_CHECK=0 leaves it out, VISTELLE_CHECK=deliverables
# compiles only the deliverables).
#   scripts/build.sh                 everything a test run needs
#   scripts/build.sh login_test ...  only these targets of the runnable build
#   scripts/build.sh --check         only the other architecture's check
#                                    (test.sh runs it beside the tests)
# VISTELLE_JOBS sets the number of compile jobs (nproc by default),
# VISTELLE_LOAD_LIMIT the load above which no new one starts (0: none).
# VISTELLE_PHASES names a file that gets a line "<phase> <seconds>" per phase.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
arch=$("$root/scripts/arch.sh")
cache=${VISTELLE_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/vistelle}
mkdir -p "$cache/ccache"
export CCACHE_DIR="$cache/ccache"
export CCACHE_MAXSIZE=${CCACHE_MAXSIZE:-5G}
# Paths below the clone are hashed relative to the build folder, so several
# clones or worktrees of the suite share one cache.
export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$root} CCACHE_NOHASHDIR=${CCACHE_NOHASHDIR:-1}
# malloc asks for transparent huge pages: a compile touches some 400 MB, and
# faulting it in 4 KB pages costs GCC a tenth of its time.
export GLIBC_TUNABLES=${GLIBC_TUNABLES:-glibc.malloc.hugetlb=1}
jobs=${VISTELLE_JOBS:-$(nproc)}
# VISTELLE_BUILD names another build folder (several builds side by side).
build=${VISTELLE_BUILD:-$root/build}

case $arch in
  i686) other=x86_64 ;;
  *) other=i686 ;;
esac
check=${VISTELLE_CHECK:-all}
only_check=
if [ "${1:-}" = --check ]; then
  only_check=1
  shift
fi
[ $# -eq 0 ] || check=0
case $check in 0|deliverables|all) ;; *) echo "build: VISTELLE_CHECK is 0, deliverables or all" >&2; exit 2 ;; esac

phase_start=$SECONDS
phase_end() {
  [ -z "${VISTELLE_PHASES:-}" ] || echo "$1 $((SECONDS - phase_start))" >>"$VISTELLE_PHASES"
  phase_start=$SECONDS
}

# Third-party libraries, built from Debian source packages and cached: for the
# runnable build, this machine (reference programs), and the other
# architecture's check.
targets=("$arch" native)
[ "$check" = 0 ] || targets+=("$other")
[ -z "$only_check" ] || targets=("$other")
if [ -n "$only_check" ] && [ "$check" = 0 ]; then
  exit 0
fi
"$root/scripts/thirdparty.sh" "${targets[@]}"
phase_end third-party

configure_and_build() {
  local dir=$1 toolchain=$2
  shift 2
  # One build of a tree at a time: two test runs in one clone would write
  # the same archives at once, and an archive two builds wrote together can
  # lack a member's symbols in its index (a link that fails with no change).
  local lock
  mkdir -p "$dir"
  exec {lock}>"$dir/.build-lock"
  if ! flock -n "$lock"; then
    echo "build: another build of $dir is running; waiting for it"
    flock "$lock"
  fi
  local option stale=
  for option in "${configure_options[@]}"; do
    option=${option#-D}
    grep -qx "${option%%=*}:BOOL=${option#*=}" "$dir/CMakeCache.txt" 2>/dev/null || stale=1
  done
  if [ ! -f "$dir/build.ninja" ] || [ -n "$stale" ]; then
    cmake -S "$root" -B "$dir" -G Ninja \
      -DCMAKE_TOOLCHAIN_FILE="$root/cmake/$toolchain" \
      -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DVISTELLE_CACHE="$cache" "${configure_options[@]}"
  fi
  local targets=()
  [ $# -eq 0 ] || targets=(--target "$@")
  # No new compile starts while the machine is already busier than twice its
  # cores (several builds side by side); one job always runs.
  # VISTELLE_LOAD_LIMIT=0 lifts that (a build given cores of its own).
  local limit=${VISTELLE_LOAD_LIMIT:-$((jobs * 2))} ninja_options=()
  [ "$limit" = 0 ] || ninja_options=(-- -l "$limit")
  cmake --build "$dir" -j "$jobs" "${targets[@]}" "${ninja_options[@]}"
  exec {lock}>&-
}

if [ -z "$only_check" ]; then
  configure_options=()
  configure_and_build "$build" "mingw-$arch.cmake" "$@"
  phase_end "build-$arch"
fi
case $check in
  deliverables)
    echo "build: compiling the $other deliverables in $build/$other without running them"
    configure_options=(-DVISTELLE_COMPILE_CHECK=ON)
    configure_and_build "$build/$other" "mingw-$other.cmake" deliverables
    phase_end "check-$other"
    ;;
  all)
    echo "build: compiling the whole $other tree, tests included, in $build/$other without running it"
    configure_options=(-DVISTELLE_COMPILE_CHECK=ON)
    configure_and_build "$build/$other" "mingw-$other.cmake"
    phase_end "check-$other"
    ;;
esac
