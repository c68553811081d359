#!/bin/bash
# What each feature a performer turns on adds to the default frame, in pass-through frames:
# Studio_3D at 0.5 and every debris material at full Debris, at several sizes, in the
# fast-motion scene (an opaque disc swinging across a transparent frame, which sheds debris on
# every swing) or another of zulhost's scenes. At each size one zul_bench_ab run times, frame by
# frame in turn, the pass-through plug-in, the plug-in with its defaults and the plug-in with each
# setting (each instance loaded from a copy of the library of its own), so that a burst of load on
# the shared machine slows them all alike: the frames added are the setting's frame less the
# default frame, both as multiples of the pass-through frame of the same run. The warm-up (100
# frames unless given) outlasts the frames over which the plug-in builds its programs ahead:
# frames timed earlier include that building, and the debris settings most of all.
#   bench/features_matrix.sh [--scene swing|demo|busy] [--sizes "1280x720 1920x1080 3840x2160"]
#                            [--frames N] [--warmup N]
# Uses build/linux/bench/zul_bench_ab, build/linux/Zul_Ripple.so and passthrough.so.
set -u
here=$(cd "$(dirname "$0")/.." && pwd)
build=$here/build/linux
scene=swing
sizes="1280x720 1920x1080 3840x2160"
frames=25
warmup=100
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
# The zul_bench_ab parameters of a setting, into the array `args`.
args_for() {
  case $1 in
    defaults) args=() ;;
    "Studio_3D 0.5") args=(--set Studio_3D=0.5) ;;
    *) args=(--set Debris=1 --set "Material=$1") ;;
  esac
}

copies=$(mktemp -d)
trap 'rm -rf "$copies"' EXIT
run=("$build/passthrough.so")
for k in "${!settings[@]}"; do
  cp "$build/Zul_Ripple.so" "$copies/zul_$k.so"
  args_for "${settings[$k]}"
  run+=("${args[@]}" "$copies/zul_$k.so")
done

echo "scene: $scene, $frames frames after $warmup warm-up, every setting in turn in one run;"
echo "figures: frame ms (median), then the frames added to the default frame, in pass-through"
echo "frames of the same run"
declare -A cell
for size in $sizes; do
  # Rows of zul_bench_ab: "<path> [Name=value...] <wall ms> <x first> <cpu ms> <x first>".
  out=$("$build/bench/zul_bench_ab" --size "$size" --scene "$scene" --frames "$frames" \
    --warmup "$warmup" "${run[@]}" 2>&1)
  for k in "${!settings[@]}"; do
    row=$(printf '%s\n' "$out" | grep -F "$copies/zul_$k.so" | head -1)
    if [ -z "$row" ]; then
      cell[$k,$size]="failed"
      continue
    fi
    cell[$k,$size]=$(printf '%s\n' "$row" | awk '{ print $(NF - 3), $(NF - 2) }')
  done
done

printf '%-14s' "setting"
for size in $sizes; do printf '%24s' "$size"; done
echo
for k in "${!settings[@]}"; do
  printf '%-14s' "${settings[$k]}"
  for size in $sizes; do
    read -r ms ratio <<<"${cell[$k,$size]}"
    read -r _ base <<<"${cell[0,$size]}"
    if [ "$ms" = failed ] || [ -z "${ratio:-}" ] || [ -z "${base:-}" ]; then
      printf '%24s' "failed"
    elif [ "$k" = 0 ]; then
      printf '%24s' "$(printf '%.1f ms' "$ms")"
    else
      printf '%24s' "$(awk -v a="$ms" -v r="$ratio" -v d="$base" \
        'BEGIN { printf "%.1f ms %+6.1f", a, r - d }')"
    fi
  done
  echo
done
