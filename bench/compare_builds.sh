#!/bin/bash
# Renders the same cases through two builds of the plug-in with the demo clock and compares
# every frame: a speed change that keeps the maths must give the same bytes (tolerance 0).
#   bench/compare_builds.sh BEFORE.so AFTER.so [TOLERANCE] [quick]
# Uses build/linux/zulhost; frames go to a temporary folder. "quick" renders fewer frames.
# Prints one line per case and exits non-zero when a frame differs beyond the tolerance.
set -u
before=$1
after=$2
tolerance=${3:-0}
quick=${4:-}
here=$(cd "$(dirname "$0")/.." && pwd)
host=$here/build/linux/zulhost
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# name | size | frames (full, quick) | input | parameters
cases=(
  "demo-1080p|1920x1080|40|8|demo|"
  "demo-720p|1280x720|30|8|demo|"
  "demo-portrait|1080x1920|20|6|demo|"
  "demo-2160p|3840x2160|12|4|demo|"
  "demo-1080p-inertia2-studio|1920x1080|30|8|demo|--param Inertia=2 --param Studio_3D=0.5"
  "busy-1080p|1920x1080|40|8|busy|"
  "busy-720p|1280x720|30|8|busy|"
  "demo-720p-half-scale|1280x720|20|6|demo|--param Render_Scale=50%"
  "demo-720p-debris-water|1280x720|30|8|demo|--start-time 1.0 --param Material=Water --param Debris=1"
  "demo-720p-debris-sparks|1280x720|30|8|demo|--start-time 1.0 --param Material=Sparks --param Debris=1"
)

status=0
for c in "${cases[@]}"; do
  IFS='|' read -r name size full short input params <<<"$c"
  frames=$full
  [ "$quick" = quick ] && frames=$short
  for which in before after; do
    lib=$before
    [ $which = after ] && lib=$after
    mkdir -p "$work/$which"
    rm -f "$work/$which"/*.png
    # shellcheck disable=SC2086
    if ! FX_DEMO_CLOCK=1 "$host" render "$lib" --input "$input" --size "$size" --frames "$frames" \
        --output "$work/$which/f_%03d.png" --strict --no-progress $params >"$work/log" 2>&1; then
      echo "$name: render with $lib failed"; cat "$work/log"; status=1; continue 2
    fi
  done
  worst="same"
  for f in "$work"/before/*.png; do
    out=$("$host" compare "$f" "$work/after/$(basename "$f")" --tolerance "$tolerance" \
          --max-fraction 0)
    if [ $? -ne 0 ]; then worst="$(basename "$f"): $out"; status=1; break; fi
  done
  echo "$name ($size, $frames frames, $input $params): $worst"
done
exit $status
