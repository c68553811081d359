#!/usr/bin/env bash
# Our masks against MediaPipe's (mediapipe_reference.sh made them in OUT): intersection over
# union of the two cut at 0.5, at least MIN_IOU on every picture for both models. The
# interpreter's mask keeps its values, so it is also held to MediaPipe's 8-bit values: a mean
# absolute difference of at most 0.005 (the plug-in's, cut at the threshold, is all or nothing).
#
#   compare_with_mediapipe.sh PYTHON OUT MIN_IOU netref TOOL
#       TOOL --model general|landscape --full in.png out.png: our CPU interpreter of the network,
#       its mask upsampled to the picture's size
#   compare_with_mediapipe.sh PYTHON OUT MIN_IOU plugin ZULHOST PLUGIN
#       the plug-in's output alpha at Threshold 0.5 with every refinement off
#
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
usage() {
  echo "usage: compare_with_mediapipe.sh PYTHON OUT MIN_IOU netref TOOL" >&2
  echo "       compare_with_mediapipe.sh PYTHON OUT MIN_IOU plugin ZULHOST PLUGIN" >&2
  exit 2
}
[ $# -ge 5 ] || usage
python="$1" out="$2" min_iou="$3" kind="$4"
shift 4
case "$kind" in
  netref) [ $# -eq 1 ] || usage; tool="$1" ;;
  plugin) [ $# -eq 2 ] || usage; zulhost="$1" plugin="$2"; tool="$plugin" ;;
  *) usage ;;
esac
if [ -z "$tool" ] || [ ! -f "$tool" ]; then
  echo "compare_with_mediapipe: ${tool:-the $kind tool} is not built" >&2
  exit 1
fi
if [ ! -d "$out/mediapipe/general" ] || [ ! -d "$out/mediapipe/landscape" ]; then
  echo "compare_with_mediapipe: no reference masks in $out (mediapipe_reference.sh)" >&2
  exit 1
fi

bounds=(--min "$min_iou")
[ "$kind" = netref ] && bounds+=(--max-mad 0.005)
names=()
for p in "$out"/pictures/*.png; do names+=("$(basename "$p" .png)"); done
status=0
for model in general landscape; do
  dir="$out/$kind/$model"
  rm -rf "$dir"
  mkdir -p "$dir"
  for n in "${names[@]}"; do
    if [ "$kind" = netref ]; then
      "$tool" --model "$model" --full "$out/pictures/$n.png" "$dir/$n.png" >"$dir/$n.log" 2>&1 \
        || { cat "$dir/$n.log" >&2; exit 1; }
    else
      label=General
      [ "$model" = landscape ] && label="Landscape (fast)"
      "$zulhost" render "$plugin" --strict --no-progress --frames 1 \
        --input "$out/pictures/$n.png" --output "$dir/$n.png" \
        --param "Model=$label" --param Threshold=0.5 --param Softness=0 --param Grow=0 \
        --param Refine=0 --param Smooth=0 --param Zoom=1 --param Invert=Off \
        --param Output=Cut-out >"$dir/$n.log" 2>&1 || { cat "$dir/$n.log" >&2; exit 1; }
    fi
  done
  "$python" "$here/mask_iou.py" "${bounds[@]}" --label "$kind $model" \
    "$out/mediapipe/$model" "$dir" "${names[@]}" || status=1
done
exit $status
