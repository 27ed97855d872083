#!/usr/bin/env bash
# Installs what building and testing the suite needs on a Debian 12 machine.
# A second run finds everything in place and installs nothing.
set -euo pipefail

packages=(
  cmake ninja-build ccache
  g++-mingw-w64-i686-posix g++-mingw-w64-x86-64-posix binutils-mingw-w64-i686 mingw-w64-tools
  libz-mingw-w64-dev nasm dpkg-dev googletest
  wine wine64 wine32:i386
  xvfb xauth x11-utils fluxbox pulseaudio pulseaudio-utils fonts-nanum fonts-dejavu-core locales
  xdotool imagemagick python3 sox iproute2 ffmpeg
  libspandsp-dev
  # The fuzzing harnesses: clang with libFuzzer and the sanitizers, natively,
  # 32-bit where the machine runs it; OpenSSL's MD5 is one harness's model.
  clang libclang-rt-14-dev libssl-dev libc6-dev-i386 lib32stdc++-12-dev linux-libc-dev:i386
  libssl-dev:i386
  osslsigncode openssl
)

# Third-party sources (speex, speexdsp, openh264) come from deb-src.
if [ -f /etc/apt/sources.list.d/debian.sources ] && [ ! -f /etc/apt/sources.list.d/debian-src.sources ]; then
  if [ "$(id -u)" -eq 0 ]; then
    sed 's/^Types: deb$/Types: deb-src/' /etc/apt/sources.list.d/debian.sources > /etc/apt/sources.list.d/debian-src.sources
    apt-get update -q
  else
    echo "setup: no deb-src entry; run as root to add it" >&2
  fi
fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -gt 0 ]; then
  if [ "$(id -u)" -ne 0 ]; then
    echo "setup: missing packages (${missing[*]}); run as root to install them" >&2
    exit 1
  fi
  echo "setup: installing ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  if ! dpkg --print-foreign-architectures | grep -qx i386; then
    dpkg --add-architecture i386
  fi
  apt-get update -q
  apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

# Korean locale: Wine takes ACP 949 from LC_ALL only when the host has the locale.
if ! locale -a 2>/dev/null | grep -qi '^ko_KR.utf8$'; then
  if [ "$(id -u)" -eq 0 ]; then
    sed -i 's/^# *ko_KR.UTF-8 UTF-8/ko_KR.UTF-8 UTF-8/' /etc/locale.gen
    grep -q '^ko_KR.UTF-8 UTF-8' /etc/locale.gen || echo 'ko_KR.UTF-8 UTF-8' >> /etc/locale.gen
    locale-gen >/dev/null
  else
    echo "setup: locale ko_KR.UTF-8 is missing; run as root to generate it" >&2
  fi
fi

# Wine draws the caption buttons of the windows it frames with the Marlett
# font, which Wine's own fonts package carries; without it they show as
# letters ("0 1 r"). Only that font is taken from the package, into the
# cache, and the Wine prefix template gets it (scripts/winenv.sh): the
# package's other faces, installed, would stand in for the faces the
# program's dialogs name in place of the Korean and Latin faces chosen there.
cache=${VISTELLE_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/vistelle}
if [ ! -s "$cache/fonts/marlett.ttf" ]; then
  fetch=$(mktemp -d)
  if (cd "$fetch" && apt-get download -q fonts-wine >/dev/null 2>&1) &&
    mkdir -p "$cache/fonts" &&
    dpkg-deb --fsys-tarfile "$fetch"/fonts-wine_*.deb | tar -xOf - ./usr/share/wine/fonts/marlett.ttf \
      >"$cache/fonts/marlett.ttf.$$" && [ -s "$cache/fonts/marlett.ttf.$$" ]; then
    mv "$cache/fonts/marlett.ttf.$$" "$cache/fonts/marlett.ttf"
  else
    rm -f "$cache/fonts/marlett.ttf.$$"
    echo "setup: the Marlett font could not be taken from the package fonts-wine;" \
      "the caption buttons of Wine's windows show letters" >&2
  fi
  rm -rf "$fetch"
fi
