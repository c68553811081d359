#!/usr/bin/env bash
# A user's own clip through the plug-in: ffmpeg makes a short test video, zulhost renders it
# through the plug-in with a few --param settings into a new video and a contact sheet, and
# the result must have the clip's size and frame count.
#   video_round_trip.sh ZULHOST PLUGIN WORK_DIR
set -euo pipefail
zulhost="$1"
plugin="$2"
work="$3"
rm -rf "$work"
mkdir -p "$work"
ffmpeg -v error -f lavfi -i "testsrc2=size=160x90:rate=30:duration=1" -pix_fmt yuv420p \
  "$work/clip.mp4"
FX_DEMO_CLOCK=1 "$zulhost" render "$plugin" --input "$work/clip.mp4" --strict --no-progress \
  --param Blob_Source=Bright --param "Render Scale=50%" --param Rings=8 \
  --output "$work/rippled.mp4" --contact-sheet "$work/sheet.png"
read -r w h n < <(ffprobe -v error -select_streams v:0 -count_frames \
  -show_entries stream=width,height,nb_read_frames -of csv=p=0 "$work/rippled.mp4" | tr ',' ' ')
echo "rendered clip: ${w}x${h}, $n frames"
[ "$w" = 160 ] && [ "$h" = 90 ] && [ "$n" = 30 ]
test -s "$work/sheet.png"
echo "1 passed, 0 failed"
