#!/usr/bin/env bash
# The reference masks: the real photographs (pictures.py) through MediaPipe's own selfie
# segmentation runtime in headless Chromium, both models, checked for sense (person where the
# person is, background elsewhere, the picture's size). The comparison tests read OUT.
#
#   mediapipe_reference.sh PYTHON PACKAGE_DIR PLAYWRIGHT_DIR OUT
#
# PACKAGE_DIR is the unpacked npm package (scripts/fetch-models.sh), PLAYWRIGHT_DIR where
# playwright-core is installed (mediapipe/install.sh, run here when it is not there yet).
# Writes OUT/pictures/NAME.png and OUT/mediapipe/{general,landscape}/NAME.png.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
if [ $# -ne 4 ]; then
  echo "usage: mediapipe_reference.sh PYTHON PACKAGE_DIR PLAYWRIGHT_DIR OUT" >&2
  exit 2
fi
python="$1" package="$2" playwright="$3" out="$4"

if [ ! -f "$package/selfie_segmentation.js" ]; then
  echo "mediapipe_reference: no MediaPipe package in $package (bash scripts/fetch-models.sh)" >&2
  exit 1
fi
bash "$here/mediapipe/install.sh" "$playwright"

rm -rf "$out/pictures" "$out/mediapipe"
mapfile -t names < <("$python" "$here/pictures.py" "$out/pictures")
pictures=()
for n in "${names[@]}"; do pictures+=("$out/pictures/$n.png"); done

for model in general landscape; do
  node "$here/mediapipe/mediapipe_mask.js" --model "$model" --package "$package" \
    --modules "$playwright/node_modules" --out "$out/mediapipe/$model" "${pictures[@]}"
  "$python" "$here/pictures.py" --check "$out/pictures" "$out/mediapipe/$model"
done
echo "mediapipe_reference: ${#names[@]} pictures, both models, in $out/mediapipe"
