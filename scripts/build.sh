#!/usr/bin/env bash
# Configures and builds the suite. The runnable build goes to build/ (program
# folder build/bin); when this machine cannot run 32-bit binaries, the 32-bit
# product is still built (not run) in build/i686 so that it keeps compiling.
#   scripts/build.sh                 everything
#   scripts/build.sh login_test ...  only these targets of the runnable build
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
# Third-party libraries, built from Debian source packages and cached.
"$root/scripts/thirdparty.sh"
jobs=${VISTELLE_JOBS:-$(nproc)}
# VISTELLE_BUILD names another build folder (several builds side by side).
build=${VISTELLE_BUILD:-$root/build}

configure_and_build() {
  local dir=$1 toolchain=$2
  if [ ! -f "$dir/build.ninja" ]; then
    cmake -S "$root" -B "$dir" -G Ninja \
      -DCMAKE_TOOLCHAIN_FILE="$root/cmake/$toolchain" \
      -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DVISTELLE_CACHE="$cache"
  fi
  # No new compile starts while the machine is already busier than twice its
  # cores (several builds side by side); one job always runs.
  shift 2
  local targets=()
  [ $# -eq 0 ] || targets=(--target "$@")
  cmake --build "$dir" -j "$jobs" "${targets[@]}" -- -l "$((jobs * 2))"
}

configure_and_build "$build" "mingw-$arch.cmake" "$@"
[ $# -eq 0 ] || exit 0
if [ "$arch" != i686 ] && [ "${VISTELLE_SKIP_I686:-0}" != 1 ]; then
  echo "build: this machine cannot run 32-bit code; building the 32-bit product in $build/i686 without running it"
  configure_and_build "$build/i686" mingw-i686.cmake
fi
