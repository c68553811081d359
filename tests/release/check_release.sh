#!/usr/bin/env bash
# Checks of the release archives that scripts/package.sh writes into dist/.
#
#   check_release.sh MODE VERSION [LINUX_BUILD_DIR]
#
# contents:     both archives hold the products, the install note, the performer's guide (with
#               docs/materials/ when it exists, and as one HTML page that carries every picture
#               inside it and the guide's sections) and licence notices; the packaged Linux zulhost
#               and plug-in run and report VERSION; the guide has a row for every parameter the
#               plug-in shows, with its range and default, and a paragraph for every material.
# notices:      every library the link maps of the release build name (archives and object
#               files from outside our own build) has a line in licences/NOTICES.txt whose
#               notice file is in the archive; GLEW's notice, the GCC Runtime Library Exception
#               and the winpthreads notice are there.
# reproducible: the packaged DLL has the same bytes as build/windows/Zul_Ripple.dll, built
#               from the same source in another folder (no time stamp or path in the binary).
# dll-imports, dll-wine: tests/wine/run_windows_tests.sh on the DLL unpacked from the zip, run by
#               the zulhost.exe unpacked beside it.
#
# When an archive is missing the checks fail: run scripts/package.sh (scripts/test.sh does).
set -uo pipefail

mode="$1"
version="$2"
root="$(cd "$(dirname "$0")/../.." && pwd)"
lin="${3:-$root/build/linux}"
win_name="Zul_Ripple-$version-windows-x64"
lin_name="Zul_Ripple-$version-linux-x64"
zip="$root/dist/$win_name.zip"
tgz="$root/dist/$lin_name.tar.gz"
rel="$root/build/release"

passed=0
failed=0
pass() { echo "PASS: $*"; passed=$((passed + 1)); }
fail() { echo "FAIL: $*"; failed=$((failed + 1)); }
finish() {
  echo "$passed passed, $failed failed"
  [ "$failed" -eq 0 ]
  exit $?
}

# Unpacks both archives into a folder of this test's own; exits when one is missing.
work="$root/build/release-test/$mode"
unpack() {
  local f
  for f in "$zip" "$tgz"; do
    [ -f "$f" ] || { fail "missing $f: run scripts/package.sh"; finish; }
  done
  rm -rf "$work"
  mkdir -p "$work"
  unzip -q "$zip" -d "$work" || { fail "unzip $zip failed"; finish; }
  tar -xzf "$tgz" -C "$work" || { fail "tar -xzf $tgz failed"; finish; }
}

# Every file of an unpacked archive, relative to its top folder, sorted.
listing() { (cd "$work/$1" && find . -type f | sed 's|^\./||' | LC_ALL=C sort); }

check_contents() {
  unpack
  local name
  for name in "$win_name" "$lin_name"; do
    [ -d "$work/$name" ] || { fail "$name: the archive has no top folder $name"; continue; }
    local files
    files="$(listing "$name")"
    local want=(INSTALL.txt performers-guide.md performers-guide.html licences/NOTICES.txt)
    if [ "$name" = "$win_name" ]; then want+=(Zul_Ripple.dll zulhost.exe); else want+=(Zul_Ripple.so zulhost); fi
    local f missing=""
    for f in "${want[@]}"; do
      echo "$files" | grep -qx "$f" || missing+=" $f"
    done
    [ -z "$missing" ] && pass "$name holds ${want[*]}" || fail "$name lacks$missing"
    if [ "$name" = "$win_name" ] && echo "$files" | grep -Eq '\.so$|(^|/)zulhost$'; then
      fail "$name holds files for another system: $(echo "$files" | grep -E '\.so$|(^|/)zulhost$' | tr '\n' ' ')"
    fi
    if [ "$name" = "$lin_name" ] && echo "$files" | grep -Eq '\.(dll|exe)$'; then
      fail "$name holds files for another system: $(echo "$files" | grep -E '\.(dll|exe)$' | tr '\n' ' ')"
    fi
    if grep -q "@VERSION@" "$work/$name/INSTALL.txt" || ! grep -q "Zul Ripple $version" "$work/$name/INSTALL.txt"; then
      fail "$name: INSTALL.txt does not name version $version"
    fi
    cmp -s "$work/$name/performers-guide.md" "$root/docs/performers-guide.md" ||
      fail "$name: performers-guide.md is not docs/performers-guide.md"
    # Pictures of the materials, when the docs have them.
    local pngs=""
    if [ -d "$root/docs/materials" ]; then
      pngs="$(cd "$root/docs/materials" && ls *.png 2>/dev/null | LC_ALL=C sort)"
    fi
    local packed
    packed="$(echo "$files" | sed -n 's|^materials/||p')"
    if [ "$pngs" = "$packed" ]; then
      pass "$name: materials pictures as in docs/materials ($(echo $pngs | wc -w))"
    else
      fail "$name: materials pictures differ from docs/materials: packed '$(echo $packed)', docs '$(echo $pngs)'"
    fi
    check_guide_html "$name" "$work/$name/performers-guide.html" "$(echo $pngs | wc -w)"
  done

  # The packaged Linux host and plug-in: they run, and both say VERSION.
  local host="$work/$lin_name/zulhost" so="$work/$lin_name/Zul_Ripple.so"
  local v
  v="$("$host" --version 2>&1)"
  [ "$v" = "zulhost $version" ] && pass "packaged zulhost --version: $v" ||
    fail "packaged zulhost --version printed '$v', not 'zulhost $version'"
  if ! "$host" info "$so" >"$work/info.txt" 2>&1; then
    fail "packaged zulhost info Zul_Ripple.so failed: $(tail -n 3 "$work/info.txt")"
    return
  fi
  # bench has its baseline built in: the archive needs no pass-through plug-in for it.
  if "$host" bench "$so" --size 64x36 --frames 2 --warmup 1 >"$work/bench.txt" 2>&1 &&
    grep -q "vs built-in pass-through" "$work/bench.txt"; then
    pass "packaged zulhost bench Zul_Ripple.so runs against its built-in baseline"
  else
    fail "packaged zulhost bench Zul_Ripple.so failed: $(tail -n 3 "$work/bench.txt")"
  fi
  v="$(sed -n 's/^  version *//p' "$work/info.txt")"
  [ "$v" = "$version" ] && pass "packaged Zul_Ripple.so reports version $v across the ABI" ||
    fail "packaged Zul_Ripple.so reports version '$v', not $version"
  check_guide "$work/$lin_name/performers-guide.md" "$work/info.txt"
}

# The guide's HTML page: the guide's own sections, every picture embedded as data (a page that
# loads pictures from beside it breaks when it is copied alone) and nothing loaded from elsewhere.
check_guide_html() {
  local name="$1" page="$2" pictures="$3"
  [ -s "$page" ] || return  # missing: reported with the archive's files
  local missing="" heading
  while IFS= read -r heading; do
    grep -qF ">$heading</h" "$page" || missing+=" '$heading'"
  done < <(sed -n 's/^## //p' "$root/docs/performers-guide.md")
  local embedded outside
  embedded="$(grep -o '<img[^>]*src="data:image/png;base64,' "$page" | wc -l)"
  outside="$(grep -oE '(src|href)="[^"#][^"]*"' "$page" | grep -vE '"(data:|https?:)' | head -n 3 | tr '\n' ' ')"
  if [ -n "$missing" ]; then
    fail "$name: performers-guide.html lacks the guide's sections$missing"
  elif [ "$embedded" -ne "$pictures" ]; then
    fail "$name: performers-guide.html embeds $embedded pictures, docs/materials has $pictures"
  elif [ -n "$outside" ]; then
    fail "$name: performers-guide.html loads files from beside it: $outside"
  else
    pass "$name: performers-guide.html holds the guide's sections and its $embedded pictures inside it"
  fi
}

# Each parameter row of `zulhost info` against the guide's row "| Display Name | range | default |".
check_guide() {
  local guide="$1" info="$2" rows=0 bad=0
  local line
  # With parameter groups, their column stands between the range and the option labels.
  local group=''
  grep -q '^  #  name.* group ' "$info" && group='[^ ]*  *'
  while IFS= read -r line; do
    local name display rest type def range options grange gdef
    name="$(echo "$line" | awk '{print $2}')"
    display="${name//_/ }"
    rest="$(echo "$line" | sed "s/^ *[0-9][0-9]* *$name *$display *//")"
    type="${rest%% *}"
    rest="$(echo "${rest#* }" | sed 's/^ *//')"
    if [ "$type" = option ]; then
      def="$(echo "$rest" | sed 's/^[0-9]* (\(.*\)) *[0-9.]*\.\.[0-9.]* .*/\1/')"
      options="$(echo "$rest" | sed "s/.*\.\.[0-9.]*  *$group//")"
      range="${options//|/, }"
    else
      def="${rest%% *}"
      range="$(echo "$rest" | awk '{print $2}' | sed 's/\.\./ to /')"
    fi
    rows=$((rows + 1))
    local row
    row="$(grep -F "| $display |" "$guide" | head -n 1)"
    if [ -z "$row" ]; then
      fail "guide: no row for parameter $display"
      bad=1
      continue
    fi
    grange="$(echo "$row" | awk -F'|' '{gsub(/^ +| +$/, "", $3); print $3}')"
    gdef="$(echo "$row" | awk -F'|' '{gsub(/^ +| +$/, "", $4); print $4}')"
    if [ "$grange" != "$range" ] || [ "$gdef" != "$def" ]; then
      fail "guide: $display has range '$grange', default '$gdef'; the plug-in: '$range', '$def'"
      bad=1
    fi
  done < <(sed -n '/^  #  name/,$p' "$info" | tail -n +2)
  local count
  count="$(sed -n 's/^parameters *//p' "$info")"
  if [ "$rows" -ne "$count" ] || [ "$rows" -eq 0 ]; then
    fail "guide check read $rows parameter rows of $count"
  elif [ "$bad" -eq 0 ]; then
    pass "guide: all $rows parameters with the plug-in's ranges and defaults"
  fi
  # One paragraph per material (every Material option but None and Auto).
  local materials m missing=""
  materials="$(grep -E '^ *[0-9]+ +Material ' "$info" | sed "s/.*\.\.[0-9.]*  *$group//" |
    tr '|' '\n' | tail -n +3)"
  local section
  section="$(sed -n '/^## Materials/,/^## /p' "$guide")"
  while IFS= read -r m; do
    echo "$section" | grep -q "^\*\*$m\*\*" || missing+=" '$m'"
  done <<<"$materials"
  [ -z "$missing" ] && pass "guide: a paragraph for each of the $(echo "$materials" | wc -l) materials" ||
    fail "guide: no paragraph under '## Materials' for$missing"
}

# Code-carrying inputs of a link map from outside our own build: archive members and objects.
linked_from_outside() {
  local map="$1"
  {
    sed -n '/^Archive member included/,/^Discarded input sections/p' "$map" |
      grep -oE '^[^ (]+\.a\(' | sed 's/($//'
    grep -oE '^LOAD /.*\.o(bj)?$' "$map" | sed 's/^LOAD //'
  } | sort -u | while IFS= read -r f; do
    case "$f" in
      /*) case "$(readlink -f "$f")" in "$rel"/*) ;; *) basename "$f" ;; esac ;;
      *libzul_glew.a) basename "$f" ;;  # GLEW, compiled from its source into our build
    esac
  done | sort -u
}

check_notices() {
  unpack
  local name map
  for name in "$win_name" "$lin_name"; do
    local lic="$work/$name/licences" products=()
    if [ "$name" = "$win_name" ]; then products=("Zul_Ripple.dll=$rel/windows/Zul_Ripple.map" "zulhost.exe=$rel/windows/zulhost.map")
    else products=("Zul_Ripple.so=$rel/linux/Zul_Ripple.map" "zulhost=$rel/linux/zulhost.map"); fi
    local list="$lic/NOTICES.txt" pair
    [ -f "$list" ] || { fail "$name: no licences/NOTICES.txt"; continue; }
    for pair in "${products[@]}"; do
      local product="${pair%%=*}" lib libs bad=0
      map="${pair#*=}"
      [ -f "$map" ] || { fail "missing link map $map: run scripts/package.sh"; continue; }
      libs="$(linked_from_outside "$map")"
      [ -n "$libs" ] || { fail "$product: no libraries read from $map"; continue; }
      while IFS= read -r lib; do
        local entry notice
        entry="$(grep -F "$product: $lib " "$list" | head -n 1)"
        notice="${entry##* }"
        if [ -z "$entry" ]; then
          fail "$name: $lib is linked into $product but NOTICES.txt does not list it"
          bad=1
        elif [ ! -s "$lic/$notice" ]; then
          fail "$name: the notice $notice for $lib is not in the archive"
          bad=1
        fi
      done <<<"$libs"
      [ "$bad" -eq 0 ] && pass "$name: each of the $(echo "$libs" | wc -l) libraries linked into $product has its notice: $(echo $libs)"
    done
  done
  # The notices the Windows DLL must carry, by their text.
  local lic="$work/$win_name/licences"
  notice_for() { grep -F "Zul_Ripple.dll: $1 " "$lic/NOTICES.txt" | head -n 1 | awk '{print $NF}'; }
  local lib phrase
  for pair in "libzul_glew.a|The OpenGL Extension Wrangler Library" \
              "libstdc++.a|GCC RUNTIME LIBRARY EXCEPTION" "libgcc.a|GCC RUNTIME LIBRARY EXCEPTION" \
              "libpthread.a|winpthreads"; do
    lib="${pair%%|*}"
    phrase="${pair#*|}"
    local n
    n="$(notice_for "$lib")"
    if [ -n "$n" ] && grep -qF "$phrase" "$lic/$n"; then
      pass "Zul_Ripple.dll: the notice for $lib ($n) holds \"$phrase\""
    else
      fail "Zul_Ripple.dll: no notice for $lib holding \"$phrase\""
    fi
  done
  [ -s "$lic/GPL-3.txt" ] && pass "GPL-3.txt beside the GCC Runtime Library Exception" ||
    fail "the zip lacks licences/GPL-3.txt, the licence the GCC Runtime Library Exception applies to"
}

check_reproducible() {
  unpack
  local packed="$work/$win_name/Zul_Ripple.dll" built="$root/build/windows/Zul_Ripple.dll"
  [ -f "$built" ] || { fail "missing $built: build the windows preset"; finish; }
  if cmp -s "$packed" "$built"; then
    pass "the packaged DLL (built in build/release/windows) and build/windows/Zul_Ripple.dll have the same bytes: $(sha256sum "$packed" | cut -c1-16)"
  else
    fail "the packaged DLL differs from build/windows/Zul_Ripple.dll ($(cmp "$packed" "$built" | head -n 1)); if the source changed since packaging, run scripts/package.sh again"
  fi
  local stamp
  stamp="$(x86_64-w64-mingw32-objdump -p "$packed" | sed -n 's/^Time\/Date[[:space:]]*//p')"
  case "$stamp" in
    *1970*|0*) pass "the DLL's PE header carries no link time ($stamp)" ;;
    *) fail "the DLL's PE header carries a link time: $stamp" ;;
  esac
}

run_dll_checks() {
  unpack
  local what="$1" out="$root/build/release-test/wine"
  ZUL_WINDOWS_PLUGINS=Zul_Ripple \
  ZUL_WINDOWS_HOST_EXE="$work/$win_name/zulhost.exe" \
  ZUL_WINE_OUT="$out" \
    bash "$root/tests/wine/run_windows_tests.sh" "$what" "$lin" "$work/$win_name"
  local rc=$?
  [ "$rc" -eq 0 ] || exit "$rc"
  if [ "$what" = wine ]; then
    # The packaged DLL's version across the ABI, as zulhost.exe read it under wine.
    local v
    v="$(sed -n 's/^  version *//p' "$out/info_Zul_Ripple.txt" | tr -d '\r')"
    [ "$v" = "$version" ] && pass "the packaged DLL reports version $v across the ABI" ||
      fail "the packaged DLL reports version '$v', not $version"
    finish
  fi
  exit 0
}

case "$mode" in
  contents) check_contents ;;
  notices) check_notices ;;
  reproducible) check_reproducible ;;
  dll-imports) run_dll_checks imports ;;
  dll-wine) run_dll_checks wine ;;
  *)
    echo "usage: $0 contents|notices|reproducible|dll-imports|dll-wine VERSION [LINUX_BUILD_DIR]" >&2
    exit 2
    ;;
esac
finish
