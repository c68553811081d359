#!/usr/bin/env bash
# The pictures the docs and the release archives carry must be what the plug-in draws now: each
# is compared with the same picture rendered again (scripts/demo_render.sh into RENDERED).
# Refresh them with `bash scripts/demo.sh --update-docs`.
#   pictures_current.sh ZULHOST SOURCE_DIR RENDERED_DIR
set -uo pipefail
zulhost="$1"
src="$2"
rendered="$3"
failed=0
checked=0

check() {  # shipped, rendered, tolerance (levels), fraction of pixels allowed beyond it
  local shipped="$1" now="$2" result
  if [ ! -f "$now" ]; then
    echo "FAIL: $shipped: the render made no $(basename "$now")"
    failed=$((failed + 1))
    return
  fi
  if result=$("$zulhost" compare "$shipped" "$now" --tolerance "$3" --max-fraction "$4" 2>&1); then
    echo "PASS: ${shipped#"$src"/}: $result"
  else
    echo "FAIL: ${shipped#"$src"/} differs from what the plug-in draws now: $result"
    failed=$((failed + 1))
  fi
  checked=$((checked + 1))
}

# The material tiles are rendered frames, lossless: rounding apart, the same.
for f in "$src"/docs/materials/*.png; do
  check "$f" "$rendered/materials/$(basename "$f")" 2 0.001
done
check "$src/docs/pictures/zul_ripple_materials.png" "$rendered/zul_ripple_materials.png" 2 0.001
# The contact sheet's tiles come out of the video's encoding, which may round a rendered
# difference of a level into a few more on a few pixels.
check "$src/docs/pictures/zul_ripple_contact_sheet.png" "$rendered/zul_ripple_contact_sheet.png" 6 0.01
# Every picture the docs show (Markdown images) is one of these.
for f in $(grep -hoE '!\[[^]]*\]\([^)]+\)' "$src/README.md" "$src/docs"/*.md |
  sed -E 's/.*\(([^)]+)\)$/\1/' | sort -u); do
  case "$f" in
  materials/* | docs/materials/* | pictures/* | docs/pictures/*) ;;
  *) echo "FAIL: the docs show $f, which no render makes"; failed=$((failed + 1)) ;;
  esac
done
echo "$checked pictures checked, $failed failed"
[ "$failed" -eq 0 ] && [ "$checked" -gt 0 ]
