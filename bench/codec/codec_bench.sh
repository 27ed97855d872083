#!/usr/bin/env bash
# Frames per second of the 'X264' codec through ICM under Wine, and of its
# H.264 engine alone as the codec drives it (the codec's settings: one
# temporal layer, one slice, its bit rate and key-frame period), under Wine
# and built natively, beside the native OpenH264 decoder, on the same frames
# in one run.
#   bench/codec/codec_bench.sh [frames]     (after ./test.sh -R none)
# Every side reads prepared frames from memory and keeps its best of three
# passes (the native decoder is run three times for it). What is compared,
# each difference a line starting WRONG: that says where, and the script
# ends with status 1:
# - the engine's streams under Wine and native, frame by frame (length and
#   hash of each access unit);
# - the codec's decoded pictures (ICDecompress, RGB32) against the native
#   decoder's pictures of the same stream (written once more, outside the
#   timed runs), exactly through libyuv and within the bound of the straight
#   per-pixel formulas (X264Codec_bench pictures);
# - the codec's two colour conversions against the straight formulas on the
#   test picture, within the same bound ("bytes differ by at most");
# - a frame the codec refuses to code or decode.
# The ICM encode and decode ratios are printed
# beside their goal (a ratio below it leaves the status alone). The ICM figures include the codec's RGB conversions; the engine
# figures are the engine alone on the I420 frames the codec's conversion
# made, so engine-under-Wine / engine-native is what Wine and the MinGW build
# cost. The native decoder reads the stream the codec produced and writes
# its pictures nowhere (/dev/null), as the ICM side keeps them in memory.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${VISTELLE_BUILD:-$root/build}
cache=${VISTELLE_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/vistelle}
native=$cache/thirdparty/native/openh264
frames=${1:-120}

for program in "$build/bin/bench/X264Codec_bench.exe" "$build/bin/bench/EngineEncode_bench.exe" \
               "$native/bin/h264dec" "$native/lib/libopenh264.a"; do
  [ -f "$program" ] || { echo "codec_bench: $program is missing (build first)" >&2; exit 1; }
done

. "$root/scripts/winenv.sh"
trap winenv_stop EXIT
winenv_start
work=$winenv_tmp/codec
mkdir -p "$work"

# The engine as the codec drives it, built for the host with the same
# optimisation as the Windows build.
g++ -O2 -std=c++17 -I"$root" -I"$native/include" "$root/bench/codec/EngineEncode_bench.cpp" \
  "$root/outside/x264codec/H264Encoder.cpp" "$native/lib/libopenh264.a" -lpthread -o "$work/engine_native"

work_w=$("$VISTELLE_WINE" winepath -w "$work" 2>/dev/null)
differ=0
# A wrong result leaves the figures it could measure; a run that measured
# nothing of the second size ends here.
"$VISTELLE_WINE" "$build/bin/bench/X264Codec_bench.exe" "$work_w" "$frames" </dev/null >"$work/icm.txt" 2>&1 || differ=1
grep -q '^icm-decode 1280x720 ' "$work/icm.txt" || { cat "$work/icm.txt"; exit 1; }

# The Windows programs end their lines with a carriage return: it is no part of a value.
field() { awk -v tag="$1" -v s="$2" -v key="$3" '{ sub(/\r$/, "") } $1 == tag && $2 == s {
  for (i = 3; i <= NF; ++i) if (index($i, key "=") == 1) { print substr($i, length(key) + 2); exit } }' "$4"; }
# The best FPS of the decoder's runs in the file.
fps_of() { awk '{ sub(/\r$/, "") } /^FPS:/ && $2 > best { best = $2 } END { printf "%.1f", best }' "$1"; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b > 0) printf "%.2fx", a / b; else printf "-" }'; }
# The codec through ICM over the native engine and decoder, frames per second.
goal_icm=0.7
# "goal: <what> <ratio>x, goal at least <goal>x", and ": below goal" when it falls short.
goal() { awk -v what="$1" -v a="$2" -v b="$3" -v g="$goal_icm" 'BEGIN { if (b <= 0) exit
  r = a / b; printf "goal: %s %.2fx, goal at least %.2fx%s\n", what, r, g, (r >= g ? "" : ": below goal") }'; }
goals=

printf '%-10s %-30s %10s %10s\n' size engine encode-fps decode-fps
for size in 640x480 1280x720; do
  w=${size%x*} h=${size#*x}
  yuv_w=$("$VISTELLE_WINE" winepath -w "$work/frames_$size.yuv" 2>/dev/null)
  "$VISTELLE_WINE" "$build/bin/bench/EngineEncode_bench.exe" "$yuv_w" "$w" "$h" </dev/null >"$work/engine_wine_$size.txt" 2>&1 ||
    { cat "$work/engine_wine_$size.txt"; exit 1; }
  "$work/engine_native" "$work/frames_$size.yuv" "$w" "$h" >"$work/engine_native_$size.txt" 2>&1 ||
    { cat "$work/engine_native_$size.txt"; exit 1; }
  : >"$work/dec_$size.txt"
  for pass in 1 2 3; do
    "$native/bin/h264dec" "$work/icm_$size.264" /dev/null >>"$work/dec_$size.txt" 2>&1
  done
  # Once more, its pictures kept, for the codec's decoded pictures to be judged by.
  "$native/bin/h264dec" "$work/icm_$size.264" "$work/dec_$size.yuv" >/dev/null 2>&1 || true
  "$VISTELLE_WINE" "$build/bin/bench/X264Codec_bench.exe" pictures "$work_w" "$w" "$h" </dev/null \
    >"$work/pictures_$size.txt" 2>&1 || differ=1
  rm -f "$work/dec_$size.yuv"
  icm_enc=$(field icm-encode "$size" fps "$work/icm.txt")
  icm_dec=$(field icm-decode "$size" fps "$work/icm.txt")
  wine_enc=$(field engine-encode "$size" fps "$work/engine_wine_$size.txt")
  native_enc=$(field engine-encode "$size" fps "$work/engine_native_$size.txt")
  native_dec=$(fps_of "$work/dec_$size.txt")
  printf '%-10s %-30s %10s %10s\n' "$size" "ICM X264 under Wine" "$icm_enc" "$icm_dec"
  printf '%-10s %-30s %10s %10s\n' "$size" "engine alone under Wine" "$wine_enc" "-"
  printf '%-10s %-30s %10s %10s\n' "$size" "engine alone native / h264dec" "$native_enc" "$native_dec"
  printf '%-10s %-30s %10s %10s\n' "$size" "ratio ICM / native" "$(ratio "$icm_enc" "$native_enc")" "$(ratio "$icm_dec" "$native_dec")"
  printf '%-10s %-30s %10s %10s\n' "$size" "ratio engine Wine / native" "$(ratio "$wine_enc" "$native_enc")" "-"
  goals+=$(goal "$size encode, ICM / native engine" "$icm_enc" "$native_enc")$'\n'
  goals+=$(goal "$size decode, ICM / native decoder" "$icm_dec" "$native_dec")$'\n'
  same() {
    local a b
    a=$(field engine-encode "$size" "$1" "$work/engine_wine_$size.txt")
    b=$(field engine-encode "$size" "$1" "$work/engine_native_$size.txt")
    [ -n "$a" ] && [ "$a" = "$b" ]
  }
  if ! same bytes || ! same hash; then
    # The first frame whose access unit differs in length or hash.
    awk -v s="$size" -v wine="$(field engine-encode "$size" bytes "$work/engine_wine_$size.txt")" \
        -v nat="$(field engine-encode "$size" bytes "$work/engine_native_$size.txt")" '
      { sub(/\r$/, "") } $1 == "engine-unit" && $2 == s {
        if (FNR == NR) { a[$3] = $4 " " $5; n = $3 + 1 } else { b[$3] = $4 " " $5; m = $3 + 1 } }
      END {
        for (i = 0; i < n || i < m; ++i) if (a[i] != b[i]) break
        split(a[i], x, " "); split(b[i], y, " "); sub("bytes=", "", x[1]); sub("bytes=", "", y[1])
        printf "WRONG: %s: the engine'"'"'s streams under Wine and native part at frame %d of %d/%d: its access unit %s bytes under Wine, %s native (streams %s and %s bytes)\n",
          s, i, n, m, (x[1] == "" ? "no" : x[1]), (y[1] == "" ? "no" : y[1]), wine, nat }' \
      "$work/engine_wine_$size.txt" "$work/engine_native_$size.txt"
    differ=1
  else
    echo "$size: the engine's streams under Wine and native are the same ($(field engine-encode "$size" bytes "$work/engine_native_$size.txt") bytes)"
  fi
done
echo "frames per run: $frames, best of three passes on every side; ICM encode includes the RGB to I420 conversion, ICM decode the I420 to RGB32 one"
echo "ratio: fps / native fps; every side one thread, one slice, the codec's bit rate and key-frame period"
for size in 640x480 1280x720; do
  awk -v s="$size" '{ sub(/\r$/, "") } $1 == "convert" && $2 == s {
    sub("ms=", "", $4); sub("formulas-ms=", "", $5); sub("ms=", "", $7); sub("formulas-ms=", "", $8)
    sub("i420-max-diff=", "", $9); sub("rgb32-max-diff=", "", $10); sub("bound=", "", $11)
    printf "%-10s conversions, ms per frame: RGB24->I420 %s (straight formulas %s), I420->RGB32 %s (straight formulas %s); bytes differ by at most %s and %s (bound %s)\n", s, $4, $5, $7, $8, $9, $10, $11 }' "$work/icm.txt"
  awk '{ sub(/\r$/, "") } $1 == "pictures" { sub("frames=", "", $3); sub("same-as-native=", "", $4)
    sub("formulas-max-diff=", "", $5); sub("bound=", "", $6)
    printf "%-10s decoded pictures: %s frames, the same as the native decoder'"'"'s: %s; from the straight formulas by at most %s (bound %s)\n", $2, $3, $4, $5, $6 }' \
    "$work/pictures_$size.txt"
done
# What the Windows programs found wrong, with where.
cat "$work/icm.txt" "$work"/pictures_*.txt | tr -d '\r' | grep '^WRONG:' || true
printf '%s' "$goals"
exit "$differ"
