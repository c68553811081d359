#!/usr/bin/env bash
# The demo video must not flash: the mean luma change between consecutive frames stays at most
# MAX levels (of 255), apart from one frame at each cut between takes. The takes and their
# times come from the note the render wrote beside the video (lines '  12.5 s  take "name"').
#   no_flash.sh VIDEO TAKES_NOTE [MAX]
set -euo pipefail
video="$1"
takes="$2"
max="${3:-12}"
fps=30

# The frames at which a take after the first begins, counted from the video's first frame.
cuts=$(awk -v fps="$fps" '$3 == "take" && $1 > 0 { print int($1 * fps + 0.5) }' "$takes")
[ -n "$cuts" ] || { echo "FAIL: no takes after the first in $takes"; exit 1; }

# Per frame after the first, the mean of |luma now - luma before| (ffmpeg: the difference of
# successive frames, then its mean Y).
changes=$(mktemp)
trap 'rm -f "$changes"' EXIT
ffmpeg -v error -i "$video" -vf \
  "format=gray,tblend=all_mode=difference,signalstats,metadata=print:key=lavfi.signalstats.YAVG:file=$changes" \
  -f null -
awk -F= -v max="$max" -v cutlist="$(echo $cuts)" '
  BEGIN { n = split(cutlist, c, " "); for (i = 1; i <= n; ++i) cut[c[i]] = 1 }
  /YAVG/ {
    frame++  # the change into this frame (1 is the second frame of the video)
    v = $2 + 0
    sum += v
    if (v > worst) { worst = v; at = frame }
    if (v > max) {
      # one frame beside each cut may change more (the frame counts may round either way)
      near = ""
      for (d = -1; d <= 1; ++d) if ((frame + d) in cut) near = frame + d
      if (near != "" && !(near in used)) { used[near] = 1; next }
      printf "FAIL: frame %d (%.2f s): mean luma change %.1f levels, above %d\n", frame, frame / 30, v, max
      bad++
    }
  }
  END {
    if (frame == 0) { print "FAIL: no frames read"; exit 1 }
    printf "%d frames: mean luma change %.2f levels, largest %.1f at frame %d (%.2f s); cuts at %s\n",
           frame + 1, sum / frame, worst, at, at / 30, cutlist
    exit bad > 0
  }' "$changes"
