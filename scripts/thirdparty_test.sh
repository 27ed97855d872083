#!/usr/bin/env bash
# scripts/thirdparty.sh while another run holds the third-party cache's lock,
# in a cache of the test's own that holds the stamps of the real one: with
# every library of the asked target built it ends at once, without the lock;
# with one missing it says that it waits, and for what.
set -u
root=$(cd "$(dirname "$0")/.." && pwd)
arch=$("$root/scripts/arch.sh")
real=${VISTELLE_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/vistelle}/thirdparty
cache=$(mktemp -d)
holder=
finish() {
  [ -z "$holder" ] || kill "$holder" 2>/dev/null
  rm -rf "$cache"
}
trap finish EXIT

mkdir -p "$cache/thirdparty"
for stamp in "$real/$arch"/*/.stamp "$real/native"/*/.stamp; do
  [ -f "$stamp" ] || { echo "SKIPPED: no third-party libraries are built for $arch in $real"; exit 0; }
  part=${stamp#"$real"/}
  mkdir -p "$cache/thirdparty/$(dirname "$part")"
  cp "$stamp" "$cache/thirdparty/$part"
done
# The other run: a process that holds the lock itself, so that its end frees it.
(exec 8>"$cache/thirdparty/.lock" && flock 8 && exec sleep 600) &
holder=$!
for _ in $(seq 1 100); do
  flock -n "$cache/thirdparty/.lock" true || break
  sleep 0.1
done

failed=0
VISTELLE_CACHE=$cache timeout 120 "$root/scripts/thirdparty.sh" "$arch" native >"$cache/complete.out" 2>&1
status=$?
if [ "$status" -ne 0 ]; then
  echo "FAILED: with the $arch libraries built, thirdparty.sh ended with $status (124: it waited for the lock):"
  cat "$cache/complete.out"
  failed=1
fi

rm "$cache/thirdparty/$arch/speex/.stamp"
# A process group of its own: its wait (flock) ends with it.
VISTELLE_CACHE=$cache setsid "$root/scripts/thirdparty.sh" "$arch" native >"$cache/missing.out" 2>&1 &
waiting=$!
said=
for _ in $(seq 1 600); do
  grep -q "waiting for another run's build" "$cache/missing.out" && said=1 && break
  kill -0 "$waiting" 2>/dev/null || break
  sleep 0.1
done
kill -- -"$waiting" 2>/dev/null
if [ -z "$said" ]; then
  echo "FAILED: with speex missing for $arch, thirdparty.sh did not say that it waits for the lock:"
  cat "$cache/missing.out"
  failed=1
elif ! grep -q "speex:$arch" "$cache/missing.out"; then
  echo "FAILED: the wait does not name what the run needs:"
  cat "$cache/missing.out"
  failed=1
fi
exit $failed
