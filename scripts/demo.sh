#!/usr/bin/env bash
# The main job: renders the built-in demo scene (a figure that walks, stops and moves its arms)
# through the plug-in and writes into out/:
#   zul_ripple_demo.mp4            the ripple, its controls moving one after another (each named
#                                  while it moves; scripts/demo_moves.txt), then a short debris
#                                  section (a few materials in turn, each named on the picture)
#   zul_ripple_contact_sheet.png   frames of the ripple part
#   zul_ripple_materials.png       one named tile per debris material, in the order of the
#                                  Material list (Fragment, Solid, Leaf Paper, Water, Viscous /
#                                  Gas Fire, Light, Sparks, Sand Dust, Digital)
#   materials/*.png                the same tiles one by one (the performer's guide shows them:
#                                  copy them into docs/materials/ to refresh its pictures)
# Extra arguments go to the render of the ripple part (zulhost render options).
set -euo pipefail
cd "$(dirname "$0")/.."

# Only what the demo needs: the plug-in and zulhost, in a build tree of their own without the
# tests (build/demo), so that neither their packages nor their build come first.
bash scripts/setup.sh --demo
cmake --preset demo
cmake --build --preset demo

mkdir -p out/materials
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
font=/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf  # fonts-dejavu-core
ground=0x101018  # a dark stage, so that glows and transparent areas show as they would live

# Shader time follows the host clock, so every render is the same on every run.
render() {
  FX_DEMO_CLOCK=1 build/demo/zulhost render build/demo/Zul_Ripple.so \
    --input demo --size 960x540 --fps 30 --strict --no-progress "$@"
}
# A name in the top left corner of a picture, white on a dark band (a filter for -filter_complex:
# the quotes keep the text whole in the graph, a backslash keeps its colons from ending it).
label() {
  local text="${1//:/\\:}"
  echo "drawtext=fontfile=$font:text='$text':x=14:y=12:fontsize=28:fontcolor=white:box=1:boxcolor=black@0.55:boxborderw=8"
}

# ------------------------------------------------------------------------------- the ripple
# Its controls move as scripts/demo_moves.txt says; the video names each while it moves.
render --frames 300 --output "$work/ripple.mp4" --automation scripts/demo_moves.txt \
  --contact-sheet out/zul_ripple_contact_sheet.png "$@"
moving=""
while IFS= read -r line; do
  case "$line" in '#'* | '') continue ;; esac
  span=${line%%:*}
  name=${line#*:}
  name=${name%%=*}
  values=${line#*=}
  moving+="$(label "$name ${values/../ to }")"
  moving+=":enable='between(t,${span%%..*},${span##*..})',"
done <scripts/demo_moves.txt

# Debris shows best where the figure moves fast and the pieces have a clear view: Debris at 1,
# and the ripple mixed at half strength so that the figure and the pieces it sheds show through
# the rings.
debris=(--param Debris=1 --param Mix=0.5)

# --------------------------------------------------------------------- the materials sheet
# Each tile: a 480 × 480 crop around the figure at full resolution, over the dark ground, with
# the material's name, at the moment between 2.5 s and 4 s into the demo (the figure's last
# steps, then its arms swinging; debris from 1 s on) that shows most of the material's pieces:
# the frame where most pixels of the crop differ from the same frame without debris.
crop="crop=480:480:225:60"
frames=90  # 1 s .. 4 s
render --start-time 1.0 --frames "$frames" --param Material=None --param Mix=0.5 \
  --output "$work/plain_%04d.png" >/dev/null 2>&1 || {
    echo "rendering the demo without debris failed" >&2
    exit 1
  }
pieces_shown() {  # pixels of the crop that the pieces change by more than 6 levels
  ffmpeg -v error -y -i "$work/plain_$1.png" -vf "$crop" "$work/plain.png"
  ffmpeg -v error -y -i "$work/frame_$1.png" -vf "$crop" "$work/frame.png"
  { build/demo/zulhost compare "$work/plain.png" "$work/frame.png" --tolerance 6 --max-fraction 0 ||
    true; } | sed -n 's/.* \([0-9][0-9]*\) pixels .*/\1/p'
}
materials=("Fragment" "Solid" "Leaf Paper" "Water" "Viscous" "Gas Fire" "Light" "Sparks" "Sand Dust" "Digital")
for i in "${!materials[@]}"; do
  m=${materials[$i]}
  render --start-time 1.0 --frames "$frames" "${debris[@]}" --param "Material=$m" \
    --output "$work/frame_%04d.png" >/dev/null 2>&1 || {
      echo "rendering the $m tile failed" >&2
      exit 1
    }
  best=""
  most=-1
  for f in $(seq 45 3 $((frames - 1))); do
    n=$(printf %04d "$f")
    shown=$(pieces_shown "$n")
    if [ "${shown:-0}" -gt "$most" ]; then
      most=$shown
      best=$n
    fi
  done
  file="out/materials/$(echo "$m" | tr 'A-Z ' 'a-z_').png"
  ffmpeg -v error -y -f lavfi -i "color=c=$ground:s=960x540" -i "$work/frame_$best.png" \
    -filter_complex "[0:v][1:v]overlay=format=auto,$crop,$(label "$m")" -frames:v 1 "$file"
  cp "$file" "$work/tile_$(printf %02d "$i").png"
  rm -f "$work"/frame_*.png
done
ffmpeg -v error -y -i "$work/tile_%02d.png" -filter_complex \
  "[0:v]tile=5x2:padding=4:margin=2[t];color=c=$ground:s=2420x968[g];[g][t]overlay=format=auto" \
  -frames:v 1 out/zul_ripple_materials.png
echo "Wrote out/zul_ripple_materials.png and out/materials/"

# ------------------------------------------------------------------- the debris section
# A few materials in turn, named on the picture, joined after the ripple part: each the 2.5 s from
# 2 s to 4.5 s into the demo (the figure's last steps and swinging arms), debris on from 1 s so
# that the pieces are already flying when the part starts.
section=("Water" "Leaf Paper" "Sparks" "Digital")
inputs=(-i "$work/ripple.mp4")
chain=""
chain="[0:v]${moving%,}[r];"
joined="[r]"
for k in "${!section[@]}"; do
  m=${section[$k]}
  render --start-time 1.0 --frames 105 "${debris[@]}" --param "Material=$m" \
    --output "$work/debris_$k.mp4" >/dev/null 2>&1 || {
      echo "rendering the $m part of the video failed" >&2
      exit 1
    }
  inputs+=(-i "$work/debris_$k.mp4")
  chain+="[$((k + 1)):v]trim=start=1,setpts=PTS-STARTPTS,$(label "Debris: $m")[d$k];"
  joined+="[d$k]"
done
ffmpeg -v error -y "${inputs[@]}" -filter_complex \
  "${chain}${joined}concat=n=$((${#section[@]} + 1)):v=1:a=0,format=yuv420p[v]" \
  -map "[v]" out/zul_ripple_demo.mp4
echo "Wrote out/zul_ripple_demo.mp4 and out/zul_ripple_contact_sheet.png"
