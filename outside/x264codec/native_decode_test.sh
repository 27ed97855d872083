#!/usr/bin/env bash
# The native OpenH264 console decoder (built for this machine from the same
# Debian source) reads the stream that the x264codec test wrote: every frame,
# at the coded size. Usage: native_decode_test.sh <h264dec> <stream> <frames> <width> <height>
set -u
decoder=$1 stream=$2 frames=$3 width=$4 height=$5
if [ ! -x "$decoder" ]; then
  echo "no native decoder at $decoder (scripts/thirdparty.sh builds it)"
  # Skipped on a developer's machine; CI must run every test.
  case ${CI:-} in '' | 0 | false) exit 77 ;; esac
  echo "missing in CI, where every test must run: the native reference decoder"
  exit 1
fi
if [ ! -s "$stream" ]; then
  echo "no stream at $stream: the x264codec test writes it"
  exit 1
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$decoder" "$stream" "$work/out.yuv" >"$work/log" 2>&1
rc=$?
got_frames=$(awk '/^Frames:/ { print $2; exit }' "$work/log")
got_width=$(awk '/^iWidth:/ { print $2; exit }' "$work/log")
got_height=$(awk '/^height:/ { print $2; exit }' "$work/log")
bytes=$(stat -c %s "$work/out.yuv" 2>/dev/null || echo 0)
want_bytes=$((frames * width * height * 3 / 2))
echo "native decoder: exit $rc, $got_frames frames of ${got_width}x$got_height, $bytes bytes of I420"
if [ "$rc" -ne 0 ] || [ "$got_frames" != "$frames" ] || [ "$got_width" != "$width" ] \
   || [ "$got_height" != "$height" ] || [ "$bytes" -ne "$want_bytes" ]; then
  echo "expected $frames frames of ${width}x$height ($want_bytes bytes)"
  cat "$work/log"
  exit 1
fi
