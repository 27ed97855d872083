#!/usr/bin/env bash
# Configures and builds the suite. The runnable build goes to build/ (program
# folder build/bin). When this machine cannot run 32-bit binaries, the 32-bit
# product is still compiled and linked (not run) in build/i686, so that it
# keeps building: by default only its deliverables, unoptimised
# (VISTELLE_I686=0 leaves it out, VISTELLE_I686=all builds all of it, tests too).
#   scripts/build.sh                 everything a test run needs
#   scripts/build.sh login_test ...  only these targets of the runnable build
#   scripts/build.sh --i686          only the 32-bit check (test.sh runs it
#                                    beside the tests)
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

i686=${VISTELLE_I686:-deliverables}
[ "${VISTELLE_SKIP_I686:-0}" = 1 ] && i686=0
[ "$arch" = i686 ] && i686=0
only_i686=
if [ "${1:-}" = --i686 ]; then
  only_i686=1
  shift
fi
[ $# -eq 0 ] || i686=0
case $i686 in 0|deliverables|all) ;; *) echo "build: VISTELLE_I686 is 0, deliverables or all" >&2; exit 2 ;; esac

phase_start=$SECONDS
phase_end() {
  [ -z "${VISTELLE_PHASES:-}" ] || echo "$1 $((SECONDS - phase_start))" >>"$VISTELLE_PHASES"
  phase_start=$SECONDS
}

# Third-party libraries, built from Debian source packages and cached: for the
# runnable build, this machine (reference programs), and the 32-bit check.
targets=("$arch" native)
[ "$i686" = 0 ] || targets+=(i686)
[ -z "$only_i686" ] || targets=(i686)
if [ -n "$only_i686" ] && [ "$i686" = 0 ]; then
  exit 0
fi
"$root/scripts/thirdparty.sh" "${targets[@]}"
phase_end third-party

configure_and_build() {
  local dir=$1 toolchain=$2
  shift 2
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
}

if [ -z "$only_i686" ]; then
  configure_options=()
  configure_and_build "$build" "mingw-$arch.cmake" "$@"
  phase_end "build-$arch"
fi
case $i686 in
  deliverables)
    echo "build: this machine cannot run 32-bit code; compiling the 32-bit deliverables in $build/i686 without running them"
    configure_options=(-DVISTELLE_COMPILE_CHECK=ON)
    configure_and_build "$build/i686" mingw-i686.cmake deliverables
    phase_end build-i686
    ;;
  all)
    echo "build: this machine cannot run 32-bit code; building the whole 32-bit tree in $build/i686 without running it"
    configure_options=(-DVISTELLE_COMPILE_CHECK=OFF)
    configure_and_build "$build/i686" mingw-i686.cmake
    phase_end build-i686
    ;;
esac
