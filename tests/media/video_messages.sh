#!/usr/bin/env bash
# What zulhost prints around a user's clip. Stopping before the end of the clip is normal and
# quiet (ffmpeg's complaints about the pipe the host closed must not reach the terminal); a clip
# that cannot be read and an output that cannot be written still fail with a message.
#   video_messages.sh ZULHOST PLUGIN WORK_DIR
set -uo pipefail
zulhost="$1"
plugin="$2"
work="$3"
rm -rf "$work"
mkdir -p "$work"
ffmpeg -v error -f lavfi -i "testsrc=size=96x72:rate=25:duration=2" "$work/clip.avi" || exit 1
echo "not a video" >"$work/bad.avi"

passed=0
failed=0
# case_ WHAT EXIT SHOWS... -- ARGS...: the render must exit with EXIT ("fail" for any non-zero)
# and its stderr must hold each extended regular expression SHOWS; "quiet" instead asks for
# zulhost's own lines only, none of them an error or a warning.
case_() {
  local what="$1" want="$2"
  shift 2
  local shows=()
  while [ "$1" != -- ]; do
    shows+=("$1")
    shift
  done
  shift
  "$zulhost" render "$plugin" --no-progress "$@" >/dev/null 2>"$work/stderr.txt"
  local code=$? ok=1
  if [ "$want" = fail ]; then [ "$code" -ne 0 ] || ok=0; else [ "$code" -eq "$want" ] || ok=0; fi
  for pattern in "${shows[@]}"; do
    if [ "$pattern" = quiet ]; then
      if grep -v '^zulhost: ' "$work/stderr.txt" | grep -q . ||
        grep -qiE 'error|warning' "$work/stderr.txt"; then ok=0; fi
    else
      grep -qE "$pattern" "$work/stderr.txt" || ok=0
    fi
  done
  # Whatever happened, the reader's broken pipe is never news.
  if grep -qi 'broken pipe' "$work/stderr.txt"; then ok=0; fi
  if [ "$ok" = 1 ]; then
    passed=$((passed + 1))
  else
    failed=$((failed + 1))
    echo "FAILED: $what (exit $code)"
    sed 's/^/  | /' "$work/stderr.txt"
  fi
}

case_ "stops before the end of the clip" 0 quiet -- \
  --input "$work/clip.avi" --frames 5 --output "$work/five.mp4"
case_ "stops at the last frame of the clip" 0 quiet -- \
  --input "$work/clip.avi" --frames 50 --output "$work/fifty.mp4"
case_ "reads the clip to its end" 0 quiet -- --input "$work/clip.avi" --output "$work/end.mp4"
case_ "unreadable clip, size from ffprobe" fail '^zulhost: ffprobe found no video stream in' -- \
  --input "$work/bad.avi" --output "$work/bad.mp4"
# The clip is probed for its rate and sound even when the size is given, so the same failure
# comes before the render starts.
case_ "unreadable clip, size given" fail 'Invalid data' '^zulhost: ffprobe found no video stream in' -- \
  --input "$work/bad.avi" --size 96x72 --output "$work/bad.mp4"
# An output name that is a folder is found before the first frame.
mkdir -p "$work/taken.mp4"
case_ "unwritable output" fail '^zulhost: --output .*taken.mp4: cannot be written: Is a directory' -- \
  --input "$work/clip.avi" --output "$work/taken.mp4"
case_ "output into folders that are not there yet" 0 quiet -- \
  --input "$work/clip.avi" --frames 2 --output "$work/new/folders/out.mp4"

n=$(ffprobe -v error -select_streams v:0 -count_frames -show_entries stream=nb_read_frames \
  -of csv=p=0 "$work/five.mp4")
if [ "$n" = 5 ]; then
  passed=$((passed + 1))
else
  failed=$((failed + 1))
  echo "FAILED: the stopped render holds $n frames, not 5"
fi
echo "$passed passed, $failed failed"
[ "$failed" = 0 ]
