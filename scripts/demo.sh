#!/usr/bin/env bash
# The main job: renders the built-in demo scene (a figure that walks, stops and moves its arms)
# through the plug-in (scripts/demo_render.sh) and writes into out/:
#   zul_ripple_demo.mp4            a short film of the plug-in, one take per feature, each part
#                                  named while it plays (scripts/demo_takes.txt, the controls as
#                                  scripts/demo_moves.txt moves them)
#   zul_ripple_demo_takes.txt      the takes and their times
#   zul_ripple_contact_sheet.png   one tile per named part, with its time and name
#   zul_ripple_materials.png       one named tile per debris material
#   materials/*.png                the same tiles one by one
# With --update-docs it then copies the pictures the docs carry into docs/ (the materials into
# docs/materials/, the two sheets into docs/pictures/); the test suite renders them again and
# fails when they differ from what the plug-in draws now.
set -euo pipefail
cd "$(dirname "$0")/.."
update_docs=0
if [ "${1:-}" = --update-docs ]; then
  update_docs=1
  shift
fi

# Only what the demo needs: the plug-in and zulhost, in a build tree of their own without the
# tests (build/demo), so that neither their packages nor their build come first.
bash scripts/setup.sh --demo
cmake --preset demo
cmake --build --preset demo

# The Zul Alpha take joins the video where the demo build has made Zul Alpha too.
if [ -z "${ZUL_DEMO_ALPHA:-}" ] && [ -f build/demo/Zul_Alpha.so ]; then
  export ZUL_DEMO_ALPHA=build/demo/Zul_Alpha.so
fi
bash scripts/demo_render.sh build/demo/zulhost build/demo/Zul_Ripple.so out "$@"
echo "Wrote out/zul_ripple_demo.mp4, out/zul_ripple_contact_sheet.png, out/zul_ripple_materials.png"
echo "and out/materials/. The takes:"
cat out/zul_ripple_demo_takes.txt
if [ "$update_docs" = 1 ]; then
  mkdir -p docs/materials docs/pictures
  cp out/materials/*.png docs/materials/
  cp out/zul_ripple_contact_sheet.png out/zul_ripple_materials.png docs/pictures/
  echo "Copied the pictures into docs/materials/ and docs/pictures/"
fi
