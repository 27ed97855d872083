#!/usr/bin/env bash
# Builds the third-party libraries the suite links from Debian's source
# packages (apt-get source; scripts/setup.sh adds the deb-src entry) and
# installs each into $cache/thirdparty/<target>/<package>/:
#   include/, lib/         the library for a MinGW target (i686, x86_64)
#   bin/                   console programs of the native target (benchmarks)
#   share/licenses/<package>.txt   the source package's copyright file
# A stamp records the source version and the recipe; a second run finds the
# stamps and does nothing, without waiting for the lock that serialises
# builds that run side by side.
#
# Usage: scripts/thirdparty.sh [target...]   (default: i686 x86_64 native)
#
# A package is one entry in `packages` plus a function build_<package>
# (target, source folder, build folder, install prefix) and a recipe number
# recipe_<package>, raised whenever the build steps change; a change for one
# target alone raises recipe_<package>_<target> instead (it wins where set).
set -euo pipefail

cache=${VISTELLE_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/vistelle}
base=$cache/thirdparty
jobs=$(nproc)
# speexdsp last: it starts from the configure answers speex cached.
packages=(openh264 speex bcg729 libyuv minizip speexdsp)
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(i686 x86_64 native)

say() { echo "thirdparty: $*" >&2; }

# The 32-bit product does its arithmetic as the 64-bit one does (SSE2 for
# floating point, SSE2 rows in the SIMD libraries), as Windows compilers do
# for 32-bit code. 32-bit Windows callers (msvfw32 calling a codec driver,
# the wave-in callback thread) keep only 4-byte stack alignment: realign for
# SSE spills.
i686_flags="-msse2 -mfpmath=sse -mstackrealign"

# Compiler names of a target; ccache in front when there is one.
launcher=$(command -v ccache || true)
tool() {
  local target=$1 name=$2
  case $target in
    i686|x86_64) echo "$target-w64-mingw32-$name" ;;
    native) echo "$name" ;;
  esac
}
compiler() {
  local target=$1 name=$2 suffix=
  case $target in i686|x86_64) suffix=-posix ;; esac
  echo "${launcher:+$launcher }$(tool "$target" "$name")$suffix"
}

# ---------------------------------------------------------------- openh264
recipe_openh264=1
recipe_openh264_i686=2
recipe_openh264_native=2
build_openh264() {
  local target=$1 src=$2 build=$3 prefix=$4
  local args=(-C "$build" -j "$jobs" BUILDTYPE=Release
              CC="$(compiler "$target" gcc)" CXX="$(compiler "$target" g++)")
  case $target in
    i686|x86_64)
      local opt="-O3"
      [ "$target" = i686 ] && opt="-O3 $i686_flags"
      make "${args[@]}" OS=mingw_nt ARCH="$target" AR="$(tool "$target" ar)" \
        CFLAGS_OPT="$opt" libopenh264.a
      mkdir -p "$prefix/lib" "$prefix/include/wels"
      cp "$build/libopenh264.a" "$prefix/lib/"
      cp "$build"/codec/api/wels/codec_*.h "$prefix/include/wels/"
      ;;
    native)
      # The upstream console encoder and decoder, and the library for the
      # engine as the codec drives it: the benchmark's references.
      make "${args[@]}" h264enc h264dec libopenh264.a
      mkdir -p "$prefix/bin" "$prefix/lib" "$prefix/include/wels"
      cp "$build/h264enc" "$build/h264dec" "$prefix/bin/"
      cp "$build/libopenh264.a" "$prefix/lib/"
      cp "$build"/codec/api/wels/codec_*.h "$prefix/include/wels/"
      ;;
  esac
}

# ------------------------------------------------------ speex, speexdsp
# Autotools libraries, floating point (the upstream default): the codec,
# and the echo canceller and preprocessor of Sonexa. The native build is the
# reference of the codec benchmark and the decoder of the speex test.
autotools_static() {
  local target=$1 build=$2 prefix=$3; shift 3
  local host=() cflags="-O2"
  case $target in
    i686|x86_64) host=(--host="$target-w64-mingw32") ;;
  esac
  # With SSE2 in the flags, configure finds the SSE code paths for i686 too.
  [ "$target" = i686 ] && cflags="-O2 $i686_flags"
  # configure is most of the time: it runs under dash (a third quicker than
  # bash), and the second package of a target starts from the answers the
  # first one cached (the same compiler, headers and sizes).
  local shared=$base/build/$target.autoconf-cache
  [ -f "$shared.done" ] && cp "$shared" "$build/config.cache"
  (cd "$build" && CONFIG_SHELL=/bin/dash /bin/dash ./configure --cache-file=config.cache "${host[@]}" \
     --prefix="$prefix" --disable-shared --enable-static CC="$(compiler "$target" gcc)" CFLAGS="$cflags" "$@")
  if [ ! -f "$shared.done" ]; then
    cp "$build/config.cache" "$shared.$$" && mv "$shared.$$" "$shared" && touch "$shared.done"
  fi
  make -C "$build" -j "$jobs"
  make -C "$build" install
  rm -rf "$prefix/lib/pkgconfig" "$prefix/lib"/*.la "$prefix/share/doc" "$prefix/bin"
}

recipe_speex=2
recipe_speex_i686=3
build_speex() {
  autotools_static "$1" "$3" "$4" --disable-binaries
}

recipe_speexdsp=2
recipe_speexdsp_i686=3
build_speexdsp() {
  autotools_static "$1" "$3" "$4" --disable-examples
}

# ------------------------------------------------------------------ bcg729
# G.729 Annex A coder (GPL-3), linked only into Sonexa.dll.
recipe_bcg729=1
recipe_bcg729_i686=2
build_bcg729() {
  local target=$1 src=$2 build=$3 prefix=$4
  local args=(-DENABLE_SHARED=NO -DENABLE_STATIC=YES -DENABLE_STRICT=NO -DENABLE_TESTS=NO
              -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" -DCMAKE_INSTALL_LIBDIR=lib)
  [ -n "$launcher" ] && args+=(-DCMAKE_C_COMPILER_LAUNCHER="$launcher")
  case $target in
    i686|x86_64)
      args+=(-DCMAKE_SYSTEM_NAME=Windows -DCMAKE_C_COMPILER="$(tool "$target" gcc)-posix"
             -DCMAKE_RC_COMPILER="$(tool "$target" windres)")
      [ "$target" = i686 ] && args+=(-DCMAKE_C_FLAGS="$i686_flags")
      ;;
  esac
  cmake -S "$build" -B "$build/out" "${args[@]}"
  cmake --build "$build/out" -j "$jobs"
  cmake --install "$build/out"
  rm -rf "$prefix/share/Bcg729" "$prefix/lib/pkgconfig" "$prefix/lib/cmake"
}

# ------------------------------------------------------------------ libyuv
# Colour conversions of the 'X264' codec (BSD-3), SIMD rows chosen at run
# time. Only the static library: no JPEG, no tools; nothing native.
recipe_libyuv=1
recipe_libyuv_i686=2
build_libyuv() {
  local target=$1 src=$2 build=$3 prefix=$4
  case $target in
    native) mkdir -p "$prefix"; return 0 ;;
  esac
  # libyuv compiles its x86 rows only where the compiler targets SSE2.
  local flags="-O2"
  [ "$target" = i686 ] && flags="-O2 $i686_flags"
  local args=(-DCMAKE_BUILD_TYPE=Release -DCMAKE_SYSTEM_NAME=Windows -DCMAKE_DISABLE_FIND_PACKAGE_JPEG=ON
              -DCMAKE_C_COMPILER="$(tool "$target" gcc)-posix" -DCMAKE_CXX_COMPILER="$(tool "$target" g++)-posix"
              -DCMAKE_RC_COMPILER="$(tool "$target" windres)" -DCMAKE_SYSTEM_PROCESSOR="$target"
              -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags")
  [ -n "$launcher" ] && args+=(-DCMAKE_C_COMPILER_LAUNCHER="$launcher" -DCMAKE_CXX_COMPILER_LAUNCHER="$launcher")
  cmake -S "$build" -B "$build/out" "${args[@]}"
  cmake --build "$build/out" -j "$jobs" --target yuv
  mkdir -p "$prefix/lib"
  cp "$build/out/libyuv.a" "$prefix/lib/"
  cp -r "$build/include" "$prefix/include"
}

# ----------------------------------------------------------------- minizip
# zlib's contrib zip reader and writer (the launcher unpacks upgrade archives
# with it; tests write archives with it), linked against MinGW's zlib.
recipe_minizip=1
build_minizip() {
  local target=$1 src=$2 build=$3 prefix=$4
  case $target in
    i686|x86_64)
      local cc objects=() file
      cc=$(compiler "$target" gcc)
      for file in ioapi unzip zip iowin32; do
        $cc -O2 -Wall -c "$build/$file.c" -o "$build/$file.o"
        objects+=("$build/$file.o")
      done
      mkdir -p "$prefix/lib" "$prefix/include/minizip"
      "$(tool "$target" ar)" rcs "$prefix/lib/libminizip.a" "${objects[@]}"
      cp "$build"/{ioapi,unzip,zip,iowin32,crypt}.h "$prefix/include/minizip/"
      ;;
    native)
      # Nothing of it runs natively.
      mkdir -p "$prefix"
      ;;
  esac
}

# ----------------------------------------------------------------- common
source_version() {
  apt-cache showsrc --only-source "$1" 2>/dev/null | awk '/^Version:/ { print $2; exit }'
}

# Unpacks the source package once per version into $base/src/<package>-<version>.
fetch_source() {
  local pkg=$1 version=$2 dir=$base/src/$1-$2
  if [ ! -f "$dir/.unpacked" ]; then
    say "fetching $pkg $version with apt-get source"
    local tmp
    tmp=$(mktemp -d "$base/src/.fetch.XXXXXX")
    if ! (cd "$tmp" && apt-get source -q "$pkg=$version" >&2); then
      # A mirror can lack the Debian part of a source package while it has
      # the upstream tarball: the upstream source then serves unchanged.
      local orig
      orig=$(find "$tmp" -maxdepth 1 -name "${pkg}_*.orig.tar.*" ! -name '*.asc' | head -n 1)
      [ -n "$orig" ] || { say "apt-get source $pkg failed"; return 1; }
      say "the Debian part of $pkg is missing; unpacking $(basename "$orig")"
      find "$tmp" -mindepth 1 -maxdepth 1 -type d -exec rm -rf {} +
      (cd "$tmp" && tar xf "$orig" >&2)
    fi
    rm -rf "$dir"
    mv "$(find "$tmp" -mindepth 1 -maxdepth 1 -type d | head -n 1)" "$dir"
    rm -rf "$tmp"
    touch "$dir/.unpacked"
  fi
  echo "$dir"
}

# The stamp a finished build of a package for a target leaves.
stamp_of() {
  local pkg=$1 version=$2 target=$3
  local recipe_var=recipe_${pkg}_$target
  [ -n "${!recipe_var:-}" ] || recipe_var=recipe_$pkg
  echo "$pkg $version recipe ${!recipe_var}"
}
is_built() {
  local pkg=$1 target=$2 version=$3
  [ -f "$base/$target/$pkg/.stamp" ] && [ "$(cat "$base/$target/$pkg/.stamp")" = "$(stamp_of "$pkg" "$version" "$target")" ]
}

build_package() {
  local pkg=$1 target=$2 version=$3
  local want prefix=$base/$target/$pkg
  want=$(stamp_of "$pkg" "$version" "$target")
  is_built "$pkg" "$target" "$version" && return 0
  local src build
  src=$(fetch_source "$pkg" "$version")
  build=$base/build/$target/$pkg
  say "building $pkg $version for $target"
  rm -rf "$build" "$prefix"
  mkdir -p "$(dirname "$build")"
  cp -a "$src" "$build"
  # errexit holds inside the subshell only when it is not tested with || or if.
  local status
  set +e
  (set -e; "build_$pkg" "$target" "$src" "$build" "$prefix") > "$base/build/$target/$pkg.log" 2>&1
  status=$?
  set -e
  if [ "$status" -ne 0 ]; then
    say "building $pkg for $target failed; see $base/build/$target/$pkg.log"
    tail -n 20 "$base/build/$target/$pkg.log" >&2
    return 1
  fi
  mkdir -p "$prefix/share/licenses"
  # The Debian copyright file, or the upstream licence when only that came.
  local licence
  for licence in debian/copyright COPYING LICENSE.txt LICENSE; do
    [ -f "$src/$licence" ] && break
  done
  cp "$src/$licence" "$prefix/share/licenses/$pkg.txt"
  rm -rf "$build"
  echo "$want" > "$prefix/.stamp"
  say "installed $pkg for $target in $prefix"
}

mkdir -p "$base/src"

# The versions and sources first (apt-get one at a time), then every build that
# is missing, several at once: most of a build is a serial configure step, so
# two run side by side even on two cores. Each build uses make -j itself.
declare -A versions
for pkg in "${packages[@]}"; do
  version=$(source_version "$pkg")
  if [ -z "$version" ]; then
    # Without deb-src the cached builds still serve when they are complete.
    version=$(cat "$base/${targets[0]}/$pkg/.stamp" 2>/dev/null | awk '{ print $2 }')
    if [ -z "$version" ]; then
      say "no source package $pkg: add the deb-src entry (scripts/setup.sh as root) and run apt-get update"
      exit 1
    fi
  fi
  versions[$pkg]=$version
done

pending_builds() {
  pending=()
  local pkg target
  for pkg in "${packages[@]}"; do
    for target in "${targets[@]}"; do
      is_built "$pkg" "$target" "${versions[$pkg]}" || pending+=("$pkg:$target")
    done
  done
}
# A run whose libraries are all built needs no lock: another run may be
# building those of another target meanwhile (a stamp is written last).
pending_builds
[ ${#pending[@]} -gt 0 ] || exit 0
exec 9> "$base/.lock"
if ! flock -n 9; then
  say "waiting for another run's build of third-party libraries to end (lock $base/.lock);" \
    "this run needs ${pending[*]}"
  flock 9
fi
# Cached configure answers live for one run only (the compilers may change).
rm -f "$base"/build/*.autoconf-cache*
pending_builds
[ ${#pending[@]} -gt 0 ] || exit 0
for job in "${pending[@]}"; do
  fetch_source "${job%%:*}" "${versions[${job%%:*}]}" >/dev/null
done

at_once=$(( jobs > 2 ? jobs : 2 ))
running=()
failed=0
for job in "${pending[@]}"; do
  while [ "$(jobs -rp | wc -l)" -ge "$at_once" ]; do
    wait -n || failed=1
  done
  build_package "${job%%:*}" "${job#*:}" "${versions[${job%%:*}]}" &
done
while [ "$(jobs -rp | wc -l)" -gt 0 ]; do
  wait -n || failed=1
done
exit "$failed"
