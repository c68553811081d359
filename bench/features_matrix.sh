#!/bin/bash
# What each feature a performer turns on adds to the default frame, in pass-through frames:
# Studio_3D at 0.5 and every debris material at full Debris, at several sizes, in the
# fast-motion scene (an opaque disc swinging across a transparent frame, which sheds debris on
# every swing) or another of zulhost's scenes. Each setting is timed in a zulhost bench run of
# its own, beside the pass-through plug-in; its frame and the default frame are taken as
# multiples of the pass-through frame of their own runs, so that the difference (the frames
# added) stays fair on a shared machine whose load drifts between runs.
#   bench/features_matrix.sh [--scene swing|demo|busy] [--sizes "1280x720 1920x1080 3840x2160"]
#                            [--frames N] [--warmup N]
# Uses build/linux/zulhost, Zul_Ripple.so and passthrough.so.
set -u
here=$(cd "$(dirname "$0")/.." && pwd)
build=$here/build/linux
scene=swing
sizes="1280x720 1920x1080 3840x2160"
frames=25
warmup=5
while [ $# -gt 0 ]; do
  case $1 in
    --scene) scene=$2; shift 2 ;;
    --sizes) sizes=$2; shift 2 ;;
    --frames) frames=$2; shift 2 ;;
    --warmup) warmup=$2; shift 2 ;;
    *) echo "usage: $0 [--scene S] [--sizes \"WxH ...\"] [--frames N] [--warmup N]" >&2; exit 2 ;;
  esac
done

settings=("defaults" "Studio_3D 0.5" "Fragment" "Solid" "Leaf Paper" "Water" "Viscous"
          "Gas Fire" "Light" "Sparks" "Sand Dust" "Digital")
# The zulhost parameters of a setting, into the array `args`.
args_for() {
  case $1 in
    defaults) args=() ;;
    "Studio_3D 0.5") args=(--param Studio_3D=0.5) ;;
    *) args=(--param Debris=1 --param "Material=$1") ;;
  esac
}

# Median ms of the plug-in and of the pass-through at one size: "plugin baseline".
medians() {
  local size=$1
  shift
  "$build/zulhost" bench "$build/Zul_Ripple.so" --baseline "$build/passthrough.so" \
    --scene "$scene" --size "$size" --frames "$frames" --warmup "$warmup" "$@" 2>/dev/null |
    awk -v s="$size" '$1 == s { gsub(/[()]/, "", $3); gsub(/[()]/, "", $5); print $3, $5 }'
}

echo "scene: $scene, $frames frames after $warmup warm-up; figures: frame ms (median), then the"
echo "frames added to the default frame, in pass-through frames of the same run"
printf '%-14s' "setting"
for size in $sizes; do printf '%24s' "$size"; done
echo
declare -A base
for name in "${settings[@]}"; do
  args_for "$name"
  printf '%-14s' "$name"
  for size in $sizes; do
    read -r ms pass < <(medians "$size" "${args[@]}")
    if [ -z "${ms:-}" ] || [ -z "${pass:-}" ]; then
      printf '%24s' "failed"
      continue
    fi
    ratio=$(awk -v a="$ms" -v b="$pass" 'BEGIN { printf "%.3f", a / b }')
    if [ "$name" = defaults ]; then
      base[$size]=$ratio
      printf '%24s' "$(printf '%.1f ms' "$ms")"
    else
      printf '%24s' "$(awk -v a="$ms" -v r="$ratio" -v d="${base[$size]:-0}" \
        'BEGIN { printf "%.1f ms %+6.1f", a, r - d }')"
    fi
  done
  echo
done
