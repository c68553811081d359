#!/usr/bin/env bash
# zulhost's answers to mistakes and to a machine that lacks something, each with its exit code:
# 2 for the command line, 1 for the plug-in or a file, 3 for the environment. Outputs that
# cannot be written fail before any work (no banner, no frame), and the wording is zulhost's own.
#   checks.sh ZULHOST BUILD_DIR WORK_DIR
set -uo pipefail
zulhost="$1"
build="$2"
work="$3"
rm -rf "$work"
mkdir -p "$work/empty"
ffmpeg -v error -f lavfi -i "testsrc=size=96x72:rate=25:duration=1" "$work/clip.avi" || exit 1
printf 'MZ\220\0not really a program' >"$work/windows.dll"
echo "a file, not a folder" >"$work/file"
pass="$build/passthrough.so"
fixtures="$build/fixtures"
root="$(cd "$(dirname "$0")/../.." && pwd)"

passed=0
failed=0
# case_ WHAT EXIT SHOWS [!HIDES] -- ARGS...: zulhost ARGS must exit with EXIT, and its standard
# error must match each extended regular expression SHOWS and none of the !HIDES.
case_() {
  local what="$1" want="$2"
  shift 2
  local shows=()
  while [ "$1" != -- ]; do
    shows+=("$1")
    shift
  done
  shift
  "$@" >"$work/stdout.txt" 2>"$work/stderr.txt"
  local code=$? ok=1 pattern
  [ "$code" -eq "$want" ] || ok=0
  for pattern in "${shows[@]}"; do
    if [ "${pattern:0:1}" = '!' ]; then
      ! grep -qE -- "${pattern:1}" "$work/stderr.txt" || ok=0
    else
      grep -qE -- "$pattern" "$work/stderr.txt" || ok=0
    fi
  done
  if [ "$ok" = 1 ]; then
    passed=$((passed + 1))
  else
    failed=$((failed + 1))
    echo "FAILED: $what (exit $code, want $want)"
    sed 's/^/  | /' "$work/stderr.txt" | head -n 12
  fi
}
z() { "$zulhost" "$@"; }
render() { "$zulhost" render "$pass" --no-progress --frames 2 --size 32x18 "$@"; }
# The render's banner: printed once the work begins.
started='frames at .* fps'

# The command line: a slip gets the nearest name.
case_ "a mistyped command" 2 "unknown command rendr; did you mean render\?" -- z rendr x.so
case_ "help of a mistyped command" 2 "no command named rendr; did you mean render\?" -- z help rendr
case_ "a mistyped option" 2 "unknown option --sise; did you mean --size\?" -- render --sise 64x36
case_ "a size over the limit names it" 2 "at most 16384 pixels a side" -- render --size 20000x20000
case_ "--then without a plug-in" 2 "--then needs the path of the next plug-in" -- render --then
case_ "a parameter after --then, malformed" 2 "--then .*: --param: \"Amount\" is not Name=value" -- \
  render --then "$pass" --param Amount
case_ "a call timeout of 0" 2 "--call-timeout: \"0\" is not a number of seconds above 0" -- \
  render --call-timeout 0

# Outputs: checked before any work.
case_ "an output zulhost does not write" 1 "--output $work/r.txt: zulhost does not write .txt files" \
  "\.mp4, .*\.mov" "!$started" "!Unable to find" -- render --output "$work/r.txt"
case_ "several frames into one picture" 1 "one.png: several frames need a pattern" "!$started" -- \
  render --output "$work/one.png"
case_ "a video output that cannot be written" 1 "--output $work/file/out.mp4: cannot be written: Not a directory" \
  "!$started" -- render --output "$work/file/out.mp4"
case_ "an output that is a folder" 1 "--output $work/empty: zulhost does not write files without" \
  "!$started" -- render --output "$work/empty"
mkdir -p "$work/taken.mp4"
case_ "a video output that is a folder" 1 "--output $work/taken.mp4: cannot be written: Is a directory" \
  "!$started" -- render --output "$work/taken.mp4"
case_ "a contact sheet that cannot be written" 1 "--contact-sheet .*: cannot be written: Not a directory" \
  "!$started" -- render --contact-sheet "$work/file/sheet.png"
case_ "a contact sheet that is not a picture" 1 "the contact sheet is a picture: name it .png" \
  "!$started" -- render --contact-sheet "$work/sheet.jpg"
case_ "a validation report that cannot be written" 1 "--report .*: cannot be written: Not a directory" \
  "!Library" -- z validate "$pass" --report "$work/file/report.json"
case_ "a video too large for ffmpeg" 1 "16384x16384 is larger than ffmpeg takes" "!could not decode" \
  "!$started" -- render --input "$work/clip.avi" --size 16384x16384 --output "$work/big.mp4"

# A plug-in for the other system is named as such.
case_ "info of a Windows DLL" 1 "windows.dll is a Windows DLL; this zulhost is the Linux one" \
  "!invalid ELF header" -- z info "$work/windows.dll"
case_ "render of a Windows DLL" 1 "is a Windows DLL" -- z render "$work/windows.dll"

# Options that change nothing are told, and the render goes on.
case_ "--input2 on an effect" 0 "warning: --input2 is not used: Zul PassThrough is not a mixer" \
  -- render --input2 swing
case_ "--backdrop behind a picture" 0 "warning: --backdrop is not used" -- \
  render --backdrop --input "$root/tests/gpu/pinned/demo_11.png"
case_ "--sheet-columns without a sheet" 0 "warning: the --sheet options are not used" -- \
  render --sheet-columns 2
case_ "quiet when every option applies" 0 "!warning" -- render --backdrop --input swing
case_ "--param-at after the end" 0 "warning: --param-at Gain at 99 s comes after the last frame" \
  -- render --param-at 99:Gain=0.5

# A plug-in call that does not return.
case_ "a hanging plug-in" 1 \
  "PROCESS_OPENGL of .*faulty_hang_odd_width.so did not return within 0.5 s \(--call-timeout\)" \
  -- z render "$build/faulty/faulty_hang_odd_width.so" --size 33x18 --frames 1 --no-progress \
  --call-timeout 0.5

# The environment: exit code 3 and a sentence that says what is missing.
no_egl() { __EGL_VENDOR_LIBRARY_DIRS="$work/empty" "$@"; }
case_ "render without a GL context" 3 "no OpenGL 4.1 core context could be made .* libegl-mesa0" -- \
  no_egl render
case_ "bench without a GL context" 3 "no OpenGL 4.1 core context could be made" -- \
  no_egl z bench "$pass" --size 32x18 --frames 1
case_ "info without a GL context still tells the identity" 0 "!no OpenGL" -- no_egl z info "$pass"
no_path() { PATH="$work/empty" "$@"; }
case_ "a video without ffmpeg" 3 "ffmpeg is not on the PATH" -- no_path render --input "$work/clip.avi"
case_ "a video output without ffmpeg" 3 "ffmpeg is not on the PATH" -- \
  no_path render --output "$work/out.mp4"

# bench needs no plug-in of its own as the baseline.
case_ "bench without --baseline" 0 "!error" -- z bench "$fixtures/fixture_tint.so" --size 32x18 \
  --frames 2 --warmup 0
grep -q "Zul Fixture Tint vs built-in pass-through" "$work/stdout.txt" && passed=$((passed + 1)) ||
  { failed=$((failed + 1)); echo "FAILED: bench names the built-in baseline"; cat "$work/stdout.txt"; }

# bench where only zulhost and the plug-in are, as in the demo build and the release archives.
mkdir -p "$work/alone"
cp "$zulhost" "$build/Zul_Ripple.so" "$work/alone/"
if (cd "$work/alone" && ./zulhost bench Zul_Ripple.so --size 64x36 --frames 2 --warmup 1) \
    >"$work/alone.txt" 2>&1 && grep -qE '^64x36 .* [0-9.]+$' "$work/alone.txt"; then
  passed=$((passed + 1))
else
  failed=$((failed + 1))
  echo "FAILED: bench with only zulhost and the plug-in"
  sed 's/^/  | /' "$work/alone.txt" | head -n 8
fi

echo "$passed passed, $failed failed"
[ "$failed" = 0 ]
