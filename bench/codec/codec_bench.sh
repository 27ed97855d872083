#!/usr/bin/env bash
# Frames per second of the 'X264' codec through ICM under Wine, beside the
# native OpenH264 console encoder and decoder on the same frames, in one run.
#   bench/codec/codec_bench.sh [frames]     (after ./test.sh -R none)
# The native encoder reads the I420 frames the driver wrote (the codec's own
# RGB conversion, which the ICM figures include) at the codec's default
# settings; the native decoder reads the stream the codec produced and writes
# its pictures nowhere (/dev/null), as the ICM side keeps them in memory.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${VISTELLE_BUILD:-$root/build}
cache=${VISTELLE_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/vistelle}
native=$cache/thirdparty/native/openh264/bin
frames=${1:-120}

for program in "$build/bin/bench/X264Codec_bench.exe" "$native/h264enc" "$native/h264dec"; do
  [ -x "$program" ] || [ -f "$program" ] || { echo "codec_bench: $program is missing (build first)" >&2; exit 1; }
done

. "$root/scripts/winenv.sh"
trap winenv_stop EXIT
winenv_start
work=$winenv_tmp/codec
mkdir -p "$work"

"$VISTELLE_WINE" "$build/bin/bench/X264Codec_bench.exe" "$("$VISTELLE_WINE" winepath -w "$work" 2>/dev/null)" "$frames" \
  </dev/null >"$work/icm.txt" 2>&1 || { cat "$work/icm.txt"; exit 1; }

fps_of() { awk '/^FPS:/ { printf "%.1f", $2; exit }' "$1"; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b > 0) printf "%.2fx", a / b; else printf "-" }'; }

printf '%-10s %-22s %10s %10s\n' size engine encode-fps decode-fps
for size in 640x480 1280x720; do
  w=${size%x*} h=${size#*x}
  kbps=$((w * h * 30 / 10000))
  "$native/h264enc" -utype 0 -org "$work/frames_$size.yuv" -sw "$w" -sh "$h" -frin 30 -numl 1 \
    -dw 0 "$w" -dh 0 "$h" -frout 0 30 -ltarb 0 "$kbps" -tarb "$kbps" -rc 1 -iper 30 \
    -threadIdc 1 -slcmd 0 0 -scene 0 -fs 0 -bf "$work/native_$size.264" >"$work/enc_$size.txt" 2>&1
  "$native/h264dec" "$work/icm_$size.264" /dev/null >"$work/dec_$size.txt" 2>&1
  icm_enc=$(awk -v s="$size" '$1 == "icm-encode" && $2 == s { sub("fps=", "", $4); print $4 }' "$work/icm.txt")
  icm_dec=$(awk -v s="$size" '$1 == "icm-decode" && $2 == s { sub("fps=", "", $4); print $4 }' "$work/icm.txt")
  printf '%-10s %-22s %10s %10s\n' "$size" "ICM X264 under Wine" "$icm_enc" "$icm_dec"
  native_enc=$(fps_of "$work/enc_$size.txt") native_dec=$(fps_of "$work/dec_$size.txt")
  printf '%-10s %-22s %10s %10s\n' "$size" "native OpenH264" "$native_enc" "$native_dec"
  printf '%-10s %-22s %10s %10s\n' "$size" "ratio" "$(ratio "$icm_enc" "$native_enc")" "$(ratio "$icm_dec" "$native_dec")"
done
echo "frames per run: $frames; ICM encode includes the RGB to I420 conversion, ICM decode the I420 to RGB32 one"
echo "ratio: ICM fps / native fps; both sides one thread, one slice, the same bit rate and key-frame period"
for size in 640x480 1280x720; do
  awk -v s="$size" '$1 == "convert" && $2 == s {
    sub("ms=", "", $4); sub("formulas-ms=", "", $5); sub("ms=", "", $7); sub("formulas-ms=", "", $8)
    sub("i420-max-diff=", "", $9); sub("rgb32-max-diff=", "", $10)
    printf "%-10s conversions, ms per frame: RGB24->I420 %s (straight formulas %s), I420->RGB32 %s (straight formulas %s); bytes differ by at most %s and %s\n", s, $4, $5, $7, $8, $9, $10 }' "$work/icm.txt"
done
