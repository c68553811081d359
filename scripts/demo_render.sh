#!/usr/bin/env bash
# Renders the demo through the plug-in with zulhost into OUTDIR (scripts/demo.sh runs it with its
# own build; the test suite runs it again to check the video and the pictures the docs carry):
#   zul_ripple_demo.mp4            the video: one take per feature (scripts/demo_takes.txt), each
#                                  named on the picture while it plays, the controls moving as
#                                  scripts/demo_moves.txt says
#   zul_ripple_demo_takes.txt      the takes and their times in the video
#   zul_ripple_contact_sheet.png   one tile per named part of the video, with its time and name
#   zul_ripple_materials.png       one named tile per debris material, in the order of the
#                                  Material list (Fragment, Solid, Leaf Paper, Water, Viscous /
#                                  Gas Fire, Light, Sparks, Sand Dust, Digital)
#   materials/*.png                the same tiles one by one (docs/materials/ of the guide)
# With ZUL_DEMO_ALPHA set to Zul Alpha's plug-in, the video ends with one take more: an opaque
# portrait (ZUL_DEMO_PORTRAIT, default matplotlib's grace_hopper.jpg from python-matplotlib-data)
# through Zul Ripple alone beside the same through Zul Alpha and then Zul Ripple (a chain).
# Usage: demo_render.sh ZULHOST PLUGIN OUTDIR [zulhost render options for every render]
set -euo pipefail
zulhost="$1"
plugin="$2"
out="$3"
shift 3
here="$(cd "$(dirname "$0")" && pwd)"
takes_file="$here/demo_takes.txt"
moves_file="$here/demo_moves.txt"
jobs="${ZUL_DEMO_JOBS:-4}"  # renders at once (each one's GL driver runs threads of its own)

mkdir -p "$out/materials"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
font=/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf  # fonts-dejavu-core
ground=0x101018  # a dark stage under the video and the pictures: glows and transparent areas show
fps=30
preroll=1  # seconds rendered before a take and cut away: its blobs are found by then

# Arithmetic on seconds (awk, so that no calculator package is needed).
calc() { awk "BEGIN { print $1 }"; }
# Text for ffmpeg's drawtext inside single quotes: a backslash keeps colons and commas from
# ending it (the texts hold no single quotes; drawtext runs with expansion=none, so a percent
# sign is only a percent sign).
escape() {
  local text="${1//\\/\\\\}"
  text="${text//:/\\:}"
  text="${text//,/\\,}"
  printf '%s' "$text"
}
# A name in the top left corner, white on a dark band, while `enable` holds (a filter); the size
# of its letters in pixels (default 28, the video's).
label() {  # text [enable expression] [size]
  local size="${3:-28}"
  local f="drawtext=fontfile=$font:expansion=none:text='$(escape "$1")'"
  f+=":x=$((size / 2)):y=$((size * 3 / 7)):fontsize=$size:fontcolor=white"
  f+=":box=1:boxcolor=black@0.55:boxborderw=$((size * 2 / 7))"
  [ -n "${2:-}" ] && f+=":enable='$2'"
  printf '%s' "$f"
}
# Runs the queued commands, `jobs` at a time; fails when one failed.
queue=()
run_queue() {
  local pids=() failed=0 i
  for i in "${!queue[@]}"; do
    bash -c "${queue[$i]}" &
    pids+=($!)
    if [ "${#pids[@]}" -ge "$jobs" ]; then
      wait "${pids[0]}" || failed=1
      pids=("${pids[@]:1}")
    fi
  done
  for i in "${pids[@]}"; do wait "$i" || failed=1; done
  queue=()
  return "$failed"
}
q() {  # queues one command (its words quoted for bash -c)
  local cmd="" w
  for w in "$@"; do cmd+="$(printf '%q' "$w") "; done
  queue+=("$cmd")
}
# ------------------------------------------------------------------------------ the takes
# take names in order, their spans, and each named part's span and text
takes=()
declare -A take_from take_to
parts=()  # "take|from|to|label"
while IFS='|' read -r take span text; do
  case "$take" in '#'* | '') continue ;; esac
  from=${span%%..*}
  to=${span##*..}
  if [ -z "${take_from[$take]:-}" ]; then
    takes+=("$take")
    take_from[$take]=$from
  fi
  take_to[$take]=$to
  parts+=("$take|$from|$to|$text")
done <"$takes_file"

for take in "${takes[@]}"; do
  grep "^$take " "$moves_file" | sed "s/^$take //" >"$work/moves_$take.txt" || true
  start=$(calc "${take_from[$take]} - $preroll")
  frames=$(calc "int((${take_to[$take]} - $start) * $fps + 0.5)")
  q env FX_DEMO_CLOCK=1 "$zulhost" render "$plugin" --input demo --size 960x540 --fps "$fps" \
    --strict --no-progress --start-time "$start" --frames "$frames" \
    --automation "$work/moves_$take.txt" --output "$work/take_$take.mkv" "$@"
done

# --------------------------------------------------------------------- the materials sheet
# Each tile: a 480 x 480 crop around the figure at full resolution, over the dark ground, with
# the material's name, from a render of that material alone with debris on from 1 s and the
# rings on the person (as in the video's debris take), at a moment that shows its pieces in
# flight: the figure swinging its arms after its walk, Gas Fire earlier, while its clouds are
# young and dense, before they swell thin as they rise.
crop="crop=480:480:225:60"
materials=("Fragment" "Solid" "Leaf Paper" "Water" "Viscous" "Gas Fire" "Light" "Sparks" "Sand Dust" "Digital")
declare -A moment=([Gas Fire]=3.0)
for m in "${materials[@]}"; do
  t=${moment[$m]:-3.8}
  frames=$(calc "int(($t - 1.0) * $fps + 0.5) + 1")
  mkdir -p "$work/m_${m// /_}"
  q env FX_DEMO_CLOCK=1 "$zulhost" render "$plugin" --input demo --size 960x540 --fps "$fps" \
    --strict --no-progress --start-time 1.0 --frames "$frames" --param Debris=1 \
    --param Blob_Source=Person --param "Material=$m" --output "$work/m_${m// /_}/f_%04d.png" "$@"
done

# ------------------------------------------------------------------- the Zul Alpha take
# The portrait fitted into each half of the frame over opaque black, rendered as a still for
# the take's length: on the left through Zul Ripple alone, which sees an opaque picture and so
# takes all of it for the person; on the right through Zul Alpha, whose matte makes the
# background transparent, and then Zul Ripple, whose rings now come from the person alone.
alpha_plugin="${ZUL_DEMO_ALPHA:-}"
if [ -n "$alpha_plugin" ]; then
  portrait="${ZUL_DEMO_PORTRAIT:-/usr/share/matplotlib/mpl-data/sample_data/grace_hopper.jpg}"
  if [ ! -f "$portrait" ]; then
    echo "no portrait for the Zul Alpha take: $portrait (Debian: python-matplotlib-data)" >&2
    exit 1
  fi
  last=${takes[${#takes[@]} - 1]}
  from=${take_to[$last]}
  to=$(calc "$from + 4")
  takes+=("alpha")
  take_from[alpha]=$from
  take_to[alpha]=$to
  parts+=("alpha|$from|$to|Zul Ripple alone (left) - Zul Alpha then Zul Ripple (right)")
  ffmpeg -v error -y -i "$portrait" -vf \
    "scale=480:540:force_original_aspect_ratio=decrease,pad=480:540:(ow-iw)/2:(oh-ih)/2:black,format=rgb24" \
    -frames:v 1 "$work/portrait.png"
  frames=$(calc "int(($to - $from + $preroll) * $fps + 0.5)")
  start=$(calc "$from - $preroll")
  half=(--input "$work/portrait.png" --size 480x540 --fps "$fps" --strict --no-progress
    --start-time "$start" --frames "$frames")
  q env FX_DEMO_CLOCK=1 "$zulhost" render "$plugin" --param Blob_Source=Person "${half[@]}" \
    --output "$work/alpha_left.mkv" "$@"
  q env FX_DEMO_CLOCK=1 "$zulhost" render "$alpha_plugin" --then "$plugin" \
    --param Blob_Source=Person "${half[@]}" --output "$work/alpha_right.mkv" "$@"
fi

run_queue >"$work/renders.log" 2>&1 || {
  cat "$work/renders.log" >&2
  echo "a render of the demo failed" >&2
  exit 1
}

for i in "${!materials[@]}"; do
  m=${materials[$i]}
  last=$(ls "$work/m_${m// /_}"/f_*.png | tail -1)
  file="$out/materials/$(echo "$m" | tr 'A-Z ' 'a-z_').png"
  ffmpeg -v error -y -f lavfi -i "color=c=$ground:s=960x540" -i "$last" \
    -filter_complex "[0:v][1:v]overlay=format=auto,$crop,$(label "$m")" -frames:v 1 "$file"
  cp "$file" "$work/tile_$(printf %02d "$i").png"
done
ffmpeg -v error -y -i "$work/tile_%02d.png" -filter_complex \
  "[0:v]tile=5x2:padding=4:margin=2[t];color=c=$ground:s=2420x968[g];[g][t]overlay=format=auto" \
  -frames:v 1 "$out/zul_ripple_materials.png"

if [ -n "$alpha_plugin" ]; then
  ffmpeg -v error -y -i "$work/alpha_left.mkv" -i "$work/alpha_right.mkv" \
    -filter_complex "[0:v][1:v]hstack=2" -c:v ffv1 -pix_fmt bgra "$work/take_alpha.mkv"
fi

# ------------------------------------------------------------------------------ the video
# Each take (rendered lossless, with its alpha) over the dark ground, without its preroll, its
# parts named one at a time (a part's name from its first frame up to the next part's), joined
# in order.
inputs=()
chain=""
joined=""
: >"$out/zul_ripple_demo_takes.txt"
video_start=${take_from[${takes[0]}]}
for k in "${!takes[@]}"; do
  take=${takes[$k]}
  inputs+=(-i "$work/take_$take.mkv")
  names=""
  parts_note=""
  for p in "${parts[@]}"; do
    IFS='|' read -r t from to text <<<"$p"
    [ "$t" = "$take" ] || continue
    a=$(calc "$from - ${take_from[$take]}")
    b=$(calc "$to - ${take_from[$take]}")
    names+=",$(label "$text" "gte(t,$a)*lt(t,$b)")"
    parts_note+=$(printf '    %6.1f s  %s' "$(calc "$from - $video_start")" "$text")$'\n'
  done
  chain+="color=c=$ground:s=960x540:r=$fps[g$k];[g$k][$k:v]overlay=shortest=1:format=auto,"
  chain+="trim=start=$preroll,setpts=PTS-STARTPTS$names[t$k];"
  joined+="[t$k]"
  printf '%6.1f s  take "%s"\n%s' "$(calc "${take_from[$take]} - $video_start")" "$take" \
    "$parts_note" >>"$out/zul_ripple_demo_takes.txt"
done
printf '%6.1f s  end\n' "$(calc "${take_to[${takes[${#takes[@]} - 1]}]} - $video_start")" \
  >>"$out/zul_ripple_demo_takes.txt"
[ -n "$alpha_plugin" ] ||
  echo "(the Zul Alpha take is left out: ZUL_DEMO_ALPHA does not name Zul Alpha's plug-in)" \
    >>"$out/zul_ripple_demo_takes.txt"
ffmpeg -v error -y "${inputs[@]}" -filter_complex \
  "${chain}${joined}concat=n=${#takes[@]}:v=1:a=0,format=yuv420p[v]" \
  -map "[v]" "$out/zul_ripple_demo.mp4"

# ------------------------------------------------------------------------ the contact sheet
# One tile per named part, from the middle of its span in its take (the lossless frame, before
# the video names it and before its encoding): its time in the video and its name (the part
# before " - "), over the video's ground.
n=0
for p in "${parts[@]}"; do
  IFS='|' read -r take from to text <<<"$p"
  mid=$(calc "($from + $to) / 2")
  frame=$(calc "int(($mid - ${take_from[$take]} + $preroll) * $fps + 0.5)")
  shown=$(printf '%.1f s  %s' "$(calc "$mid - $video_start")" "${text%% - *}")
  ffmpeg -v error -y -f lavfi -i "color=c=$ground:s=960x540" -i "$work/take_$take.mkv" \
    -filter_complex \
    "[1:v]select=eq(n\\,$frame),setpts=PTS-STARTPTS[f];[0:v][f]overlay=format=auto,scale=384:216,$(label "$shown" "" 16)" \
    -frames:v 1 "$work/sheet_$(printf %02d "$n").png"
  n=$((n + 1))
done
columns=5
rows=$(((n + columns - 1) / columns))
ffmpeg -v error -y -i "$work/sheet_%02d.png" -filter_complex \
  "[0:v]tile=${columns}x${rows}:padding=4:margin=4:color=$ground" -frames:v 1 \
  "$out/zul_ripple_contact_sheet.png"
