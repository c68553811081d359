#!/bin/bash
# What writing a PNG sequence costs against writing an mp4: the same 1080p clip rendered through
# Zul Ripple into an mp4 (H.264) and into a PNG sequence, and the pass-through plug-in into an
# mp4 as the baseline of the run, each the best of a few rounds, taken in turn so that load on a
# shared machine falls on all alike. Prints ms per frame (zulhost's own "rendered N frames"
# figure), each against the pass-through render, and the PNG sequence against the mp4.
#   bench/png_sequence_bench.sh [--size 1920x1080] [--frames N] [--rounds N]
# Uses build/linux/zulhost, build/linux/Zul_Ripple.so and passthrough.so.
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
build=$here/build/linux
size=1920x1080
frames=30
rounds=3
while [ $# -gt 0 ]; do
  case $1 in
    --size) size=$2; shift 2 ;;
    --frames) frames=$2; shift 2 ;;
    --rounds) rounds=$2; shift 2 ;;
    *) echo "usage: $0 [--size WxH] [--frames N] [--rounds N]" >&2; exit 2 ;;
  esac
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# A busy picture compresses as badly as real footage does.
ffmpeg -v error -f lavfi -i "testsrc2=size=$size:rate=30" -frames:v "$frames" -pix_fmt yuv420p \
  -crf 18 "$work/clip.mp4"

# ms per frame of one render: zulhost ... --output OUT
ms() {
  local plugin=$1 out=$2
  rm -rf "$work/out"
  "$build/zulhost" render "$plugin" --input "$work/clip.mp4" --progress none --no-audio \
    --output "$work/out/$out" 2>&1 | sed -n 's/.*(\([0-9.]*\) ms\/frame).*/\1/p'
}
best() { tr ' ' '\n' | sort -g | head -1; }
base="" mp4="" png=""
for _ in $(seq "$rounds"); do
  base+=" $(ms "$build/passthrough.so" clip.mp4)"
  mp4+=" $(ms "$build/Zul_Ripple.so" clip.mp4)"
  png+=" $(ms "$build/Zul_Ripple.so" frame_%04d.png)"
done
base=$(echo $base | best) mp4=$(echo $mp4 | best) png=$(echo $png | best)
echo "$size, $frames frames, best of $rounds rounds, $(nproc) cores"
printf "%-34s %8s ms/frame\n" "pass-through to mp4" "$base"
printf "%-34s %8s ms/frame  %5.2f x pass-through\n" "Zul Ripple to mp4" "$mp4" \
  "$(awk "BEGIN { print $mp4 / $base }")"
printf "%-34s %8s ms/frame  %5.2f x pass-through\n" "Zul Ripple to a PNG sequence" "$png" \
  "$(awk "BEGIN { print $png / $base }")"
printf "PNG sequence / mp4: %.2f\n" "$(awk "BEGIN { print $png / $mp4 }")"
