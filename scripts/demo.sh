#!/usr/bin/env bash
# The main job: renders the built-in demo scene (a figure that walks, stops and moves its arms)
# through the plug-in and writes a video and a contact sheet into out/.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh
cmake --preset linux
cmake --build --preset linux --target Zul_Ripple zulhost

mkdir -p out
# Shader time follows the host clock, so the render is the same on every run.
FX_DEMO_CLOCK=1 build/linux/zulhost render build/linux/Zul_Ripple.so \
  --input demo --size 960x540 --fps 30 --frames 300 --strict \
  --output out/zul_ripple_demo.mp4 \
  --contact-sheet out/zul_ripple_contact_sheet.png "$@"
echo "Wrote out/zul_ripple_demo.mp4 and out/zul_ripple_contact_sheet.png"

# The materials sheet: one tile per debris material, each the demo figure after it has walked
# and moved its arms for a while with plenty of debris; in the order of the Material list
# (Fragment, Solid, Leaf Paper, Water, Viscous / Gas Fire, Light, Sparks, Sand Dust, Digital).
tiles=$(mktemp -d)
trap 'rm -rf "$tiles"' EXIT
materials=("Fragment" "Solid" "Leaf Paper" "Water" "Viscous" "Gas Fire" "Light" "Sparks" "Sand Dust" "Digital")
for i in "${!materials[@]}"; do
  m=${materials[$i]}
  FX_DEMO_CLOCK=1 build/linux/zulhost render build/linux/Zul_Ripple.so \
    --input demo --size 480x270 --fps 30 --start-time 1.0 --frames 60 --strict \
    --param "Material=$m" --param Debris=1 \
    --output "$tiles/frame_%04d.png" >/dev/null 2>&1 || {
      echo "rendering the $m tile failed" >&2
      exit 1
    }
  cp "$tiles/frame_0059.png" "$tiles/tile_$(printf %02d "$i").png"
  rm -f "$tiles"/frame_*.png
done
# Over a dark ground, so that glows and transparent areas show as they would on a stage.
ffmpeg -v error -y -i "$tiles/tile_%02d.png" -filter_complex \
  "[0:v]tile=5x2:padding=4[t];color=c=0x101018:s=2416x544[g];[g][t]overlay=format=auto" \
  -frames:v 1 out/zul_ripple_materials.png
echo "Wrote out/zul_ripple_materials.png"
