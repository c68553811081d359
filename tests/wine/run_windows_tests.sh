#!/usr/bin/env bash
# End-to-end test of the Windows build under wine.
#
#   run_windows_tests.sh [imports|wine|all] [LINUX_BUILD_DIR] [WINDOWS_BUILD_DIR]
#
# imports: the DLLs import only system DLLs and export plugMain and SetLogCallback undecorated.
# wine:    the Windows zulhost.exe prints each DLL's identity and renders demo frames through it
#          in strict mode under wine (Xvfb, Mesa llvmpipe); the PNGs must match the same frames
#          rendered by the Linux zulhost with the Linux plug-ins; zulhost.exe validate passes
#          Zul_Ripple.dll at level 1 and gives the planted-fault DLLs marked for wine their
#          verdicts (tests/validate/fixtures.json), and exit code 3 without a display.
# If wine cannot start, the test fails: it never passes without having run.
#
# The release test runs the same checks on the DLL unpacked from the release zip with
#   ZUL_WINDOWS_PLUGINS   the plug-ins in WINDOWS_BUILD_DIR to check (default: Zul_Ripple passthrough)
#   ZUL_WINDOWS_HOST_EXE  the zulhost.exe to run them with (default: WINDOWS_BUILD_DIR/zulhost.exe)
#   ZUL_WINE_OUT          the folder for the frames and logs (default: build/wine-test)
set -uo pipefail

mode="${1:-all}"
root="$(cd "$(dirname "$0")/../.." && pwd)"
lin="$(cd "${2:-$root/build/linux}" 2>/dev/null && pwd || echo "${2:-$root/build/linux}")"
win="$(cd "${3:-$root/build/windows}" 2>/dev/null && pwd || echo "${3:-$root/build/windows}")"
read -r -a plugins <<<"${ZUL_WINDOWS_PLUGINS:-Zul_Ripple passthrough}"

# Frames compared: small, a few, starting while the figure walks so that motion-driven
# effects have something to show. Shader time follows the host clock on both sides.
size=160x90
frames=10
start=3.0
tolerance=3          # levels per channel...
max_fraction=0.002   # ...that only this fraction of the pixels may exceed

passed=0
failed=0
pass() { echo "PASS: $*"; passed=$((passed + 1)); }
fail() { echo "FAIL: $*"; failed=$((failed + 1)); }
finish() {
  echo "$passed passed, $failed failed"
  [ "$failed" -eq 0 ]
  exit $?
}

need_file() {
  if [ ! -f "$1" ]; then
    fail "missing $1 ($2)"
    return 1
  fi
}

check_imports() {
  local objdump
  objdump="$(command -v x86_64-w64-mingw32-objdump)" || {
    fail "x86_64-w64-mingw32-objdump not found (binutils-mingw-w64-x86-64)"
    return
  }
  local allowed='^(kernel32|user32|gdi32|opengl32|shell32|advapi32|msvcrt|ucrtbase|api-ms-win-crt-[a-z0-9-]+)\.dll$'
  for p in "${plugins[@]}"; do
    local dll="$win/$p.dll"
    need_file "$dll" "build the Windows preset first" || continue
    local dump
    dump="$("$objdump" -p "$dll")"
    local bad
    bad="$(echo "$dump" | sed -n 's/^[[:space:]]*DLL Name: //p' | tr 'A-Z' 'a-z' | grep -Ev "$allowed")"
    if [ -n "$bad" ]; then
      fail "$p.dll imports non-system DLLs: $(echo $bad)"
    else
      pass "$p.dll imports only system DLLs: $(echo "$dump" | sed -n 's/^[[:space:]]*DLL Name: //p' | tr '\n' ' ')"
    fi
    # Export names exactly, as listed in the name pointer table.
    local exports
    exports="$(echo "$dump" | sed -n '/\[Ordinal\/Name Pointer\] Table/,/^$/p' |
               sed -n 's/^[[:space:]]*\[[[:space:]]*[0-9]*\][[:space:]]*//p')"
    for sym in plugMain SetLogCallback; do
      if echo "$exports" | grep -qx "$sym"; then
        pass "$p.dll exports $sym undecorated"
      else
        fail "$p.dll does not export $sym undecorated (exports: $(echo $exports))"
      fi
    done
  done
}

xvfb_pid=""
cleanup() {
  if [ -n "${WINEPREFIX:-}" ] && command -v wineserver >/dev/null; then
    wineserver -k >/dev/null 2>&1 || true
  fi
  if [ -n "$xvfb_pid" ]; then
    kill "$xvfb_pid" 2>/dev/null || true
    wait "$xvfb_pid" 2>/dev/null || true
  fi
}

start_xvfb() {
  command -v Xvfb >/dev/null || { fail "Xvfb not found (package xvfb)"; return 1; }
  local fdfile
  fdfile="$(mktemp)"
  # Xvfb picks a free display itself and writes its number to the file.
  Xvfb -displayfd 3 -screen 0 640x480x24 -nolisten tcp 3>"$fdfile" >/dev/null 2>&1 &
  xvfb_pid=$!
  local n=""
  for _ in $(seq 100); do
    n="$(tr -dc '0-9' <"$fdfile")"
    [ -n "$n" ] && break
    kill -0 "$xvfb_pid" 2>/dev/null || break
    sleep 0.1
  done
  rm -f "$fdfile"
  if [ -z "$n" ]; then
    fail "Xvfb did not start"
    return 1
  fi
  export DISPLAY=":$n"
  echo "Xvfb on $DISPLAY (pid $xvfb_pid)"
}

run_wine_tests() {
  command -v wine >/dev/null || { fail "wine not found (packages wine, wine64)"; return; }
  local exe="${ZUL_WINDOWS_HOST_EXE:-$win/zulhost.exe}" host="$lin/zulhost"
  need_file "$exe" "build the Windows preset first" || return
  need_file "$host" "build the Linux preset first" || return
  for p in "${plugins[@]}"; do
    need_file "$win/$p.dll" "Windows plug-in" || return
    need_file "$lin/$p.so" "Linux plug-in" || return
  done

  trap cleanup EXIT
  start_xvfb || return
  export WINEPREFIX="$root/build/wine-prefix"
  export WINEDEBUG=-all
  export WINEDLLOVERRIDES="mscoree,mshtml="
  export WINEARCH=win64
  mkdir -p "$WINEPREFIX"
  # One server for all the runs below; the first start creates the prefix (slow).
  wineserver -p >/dev/null 2>&1 || true

  local out="${ZUL_WINE_OUT:-$root/build/wine-test}"
  rm -rf "$out"
  mkdir -p "$out"
  local log="$out/wine.log"

  if ! timeout 300 wine "$exe" help >"$out/help.txt" 2>"$log" || ! grep -q zulhost "$out/help.txt"; then
    fail "wine cannot start zulhost.exe (see $log): $(tail -n 5 "$log" | tr '\n' ' ')"
    return
  fi
  pass "wine starts zulhost.exe"

  # Relative paths keep the Windows side free of drive-letter mapping.
  cd "$out" || return
  cp "$win"/*.dll .
  local -A ids=([Zul_Ripple]=ZK3R [passthrough]=ZKPT)
  for p in "${plugins[@]}"; do
    if timeout 300 wine "$exe" info "$p.dll" >"info_$p.txt" 2>>"$log"; then
      if grep -q "ID *${ids[$p]}" "info_$p.txt" && grep -q "^parameters" "info_$p.txt"; then
        pass "zulhost.exe info $p.dll ($(grep -m1 'name' "info_$p.txt" | sed 's/^ *name *//'))"
      else
        fail "zulhost.exe info $p.dll printed no identity (see $out/info_$p.txt)"
      fi
    else
      fail "zulhost.exe info $p.dll failed (see $log)"
    fi

    # bench against the baseline built into zulhost.exe, which the Windows archive relies on.
    if timeout 600 wine "$exe" bench "$p.dll" --size 64x36 --frames 2 --warmup 1 \
        >"bench_$p.txt" 2>>"$log" && grep -q "vs built-in pass-through" "bench_$p.txt"; then
      pass "zulhost.exe bench $p.dll against its built-in baseline"
    else
      fail "zulhost.exe bench $p.dll failed (see $out/bench_$p.txt and $log)"
    fi

    # The same frames, Windows and Linux, both in strict mode.
    local args=(--size "$size" --frames "$frames" --start-time "$start" --strict --no-progress)
    if ! FX_DEMO_CLOCK=1 timeout 600 wine "$exe" render "$p.dll" "${args[@]}" \
        --output "win_${p}_%02d.png" >>"$log" 2>&1; then
      fail "zulhost.exe render $p.dll --strict failed: $(tail -n 8 "$log" | tr '\n' ' ')"
      continue
    fi
    pass "zulhost.exe render $p.dll --strict ($frames frames, host contract kept)"
    if ! FX_DEMO_CLOCK=1 "$host" render "$lin/$p.so" "${args[@]}" \
        --output "lin_${p}_%02d.png" >>"$log" 2>&1; then
      fail "Linux zulhost render $p.so --strict failed (see $log)"
      continue
    fi
    local f bad=0
    for f in $(seq 0 $((frames - 1))); do
      local name
      name="$(printf '%02d' "$f")"
      if ! "$host" compare "lin_${p}_$name.png" "win_${p}_$name.png" --tolerance "$tolerance" \
          --max-fraction "$max_fraction" >"cmp_${p}_$name.txt" 2>&1; then
        bad=1
        fail "$p frame $f differs between Windows and Linux: $(cat "cmp_${p}_$name.txt")"
      fi
    done
    [ "$bad" -eq 0 ] && pass "$p: $frames frames match the Linux build ($(cat "cmp_${p}_$(printf '%02d' $((frames - 1))).txt"))"
  done

  # PNG input and a padded input texture on Windows: the pass-through gives back its input.
  if [ -f lin_passthrough_00.png ]; then
    if FX_DEMO_CLOCK=1 timeout 600 wine "$exe" render passthrough.dll --input "lin_passthrough_%02d.png" \
        --padded --strict --no-progress --output "win_png_%02d.png" \
        --contact-sheet win_sheet.png >>"$log" 2>&1 && [ -f win_sheet.png ]; then
      local bad=0 f
      for f in $(seq 0 $((frames - 1))); do
        local name
        name="$(printf '%02d' "$f")"
        "$host" compare "lin_passthrough_$name.png" "win_png_$name.png" --tolerance 1 \
          --max-fraction 0 >"cmp_png_$name.txt" 2>&1 || {
          bad=1
          fail "PNG input frame $f did not come back unchanged: $(cat "cmp_png_$name.txt")"
        }
      done
      [ "$bad" -eq 0 ] && pass "zulhost.exe reads a PNG sequence into a padded texture and writes a contact sheet"
    else
      fail "zulhost.exe render with PNG input, --padded and --contact-sheet failed (see $log)"
    fi
  fi
  check_perf_log
  check_validate
  cd "$root" || true
}

# zulhost.exe validate on the Windows DLL at level 1: each group in a process that zulhost.exe
# starts again under wine, every group passed, the JSON report written.
check_validate() {
  case " ${plugins[*]} " in *" Zul_Ripple "*) ;; *) return ;; esac
  local code=0
  timeout 900 wine "$exe" validate Zul_Ripple.dll --level 1 --report validate.json \
    >validate.txt 2>>"$log" || code=$?
  if [ "$code" -eq 0 ] && grep -q '"passed": true' validate.json 2>/dev/null &&
     [ "$(grep -c '"verdict": ' validate.json)" -eq 8 ]; then
    pass "zulhost.exe validate Zul_Ripple.dll --level 1: $(tr -d '\r' <validate.txt | tail -n 1)"
  else
    fail "zulhost.exe validate Zul_Ripple.dll --level 1 exited $code: $(tr -d '\r' <validate.txt | tail -n 30)"
  fi
  # The planted-fault builds marked for wine in tests/validate/fixtures.json (a crash, a hang,
  # a leak driven by an event, a throw in INITIALISE_V2 that info must name): each gets its
  # verdict, and zulhost.exe itself ends normally.
  [ -d "$win/faulty" ] || return
  local faults="$root/tests/validate/planted_faults.py"
  if python3 "$faults" "$exe" "$win/faulty" "$out/validate_faults" --wine >validate_faults.txt 2>>"$log"; then
    pass "zulhost.exe validate, planted faults: $(tr -d '\r' <validate_faults.txt | tail -n 1)"
  else
    fail "zulhost.exe validate, planted faults: $(tr -d '\r' <validate_faults.txt | tail -n 40)"
  fi
  # No display: the validator says so and ends with 3, not as a plug-in failure.
  code=0
  DISPLAY= timeout 300 wine "$exe" validate "$win/faulty/faulty_none.dll" --level 1 --group 2 \
    >validate_no_display.txt 2>>"$log" || code=$?
  if [ "$code" -eq 3 ] && grep -q "no display" validate_no_display.txt; then
    pass "zulhost.exe validate without a display: exit 3, $(tr -d '\r' <validate_no_display.txt | tail -n 1 | cut -c1-120)"
  else
    fail "zulhost.exe validate without a display exited $code, want 3: $(tr -d '\r' <validate_no_display.txt | tail -n 10)"
  fi
}

# The performance log of the Windows DLL: a "perf_on" marker in a ZulFX folder under the
# documents of USERPROFILE (wine sets USERPROFILE itself, to C:\users\<name> in the prefix)
# turns it on, and perf.log appears beside the marker with a line every 5 seconds. A marker
# under %OneDrive% instead, a later candidate, takes the log there.
check_perf_log() {
  local profile="$WINEPREFIX/drive_c/users/$(whoami)"
  local onedrive="$out/onedrive"
  local cases=("USERPROFILE|$profile/Documents/ZulFX" "OneDrive|$onedrive/Documents/ZulFX")
  local c
  for c in "${cases[@]}"; do
    local name="${c%%|*}" folder="${c#*|}"
    rm -rf "$profile/Documents/ZulFX" "$onedrive"
    mkdir -p "$folder"
    touch "$folder/perf_on"
    # The log's first line comes after 5 seconds of wall time: enough frames for well over that
    # under wine on llvmpipe on a quiet machine too (150 frames took under 5 seconds there).
    if ! OneDrive="Z:$(echo "$onedrive" | tr '/' '\\')" timeout 600 wine "$exe" render Zul_Ripple.dll \
        --size 320x180 --frames 900 --no-progress >>"$log" 2>&1; then
      fail "perf log ($name): zulhost.exe render failed (see $log)"
      continue
    fi
    local line
    line="$(head -n 1 "$folder/perf.log" 2>/dev/null)"
    if echo "$line" | grep -qE '^[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9:]{8}  Zul Ripple +  +320x180   scale 100%  '; then
      pass "perf log ($name): the Windows DLL wrote to $folder/perf.log: $line"
    else
      fail "perf log ($name): no line in $folder/perf.log (got: '$line')"
    fi
  done
  rm -rf "$profile/Documents/ZulFX" "$onedrive"
}

case "$mode" in
  imports) check_imports ;;
  wine) run_wine_tests ;;
  all)
    check_imports
    run_wine_tests
    ;;
  *)
    echo "usage: $0 [imports|wine|all] [LINUX_BUILD_DIR] [WINDOWS_BUILD_DIR]" >&2
    exit 2
    ;;
esac
cleanup
trap - EXIT
finish
