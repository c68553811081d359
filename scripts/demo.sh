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
