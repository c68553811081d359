#!/usr/bin/env bash
# The demo on both drivers. llvmpipe and zink render the same frames through a host that waits
# for each frame, so on both the blob readback finds the previous frame's copy done; the
# pictures then agree within what two compilers may round the same maths apart by: one level,
# except on at most one pixel in 10,000 (a value on a step of the picture: a ring's edge, a
# piece's rim; tests/support/rounding.h). Then zink once more through a host that keeps two
# frames in flight, as a buffer swap does, with the host contract checked after every call:
# there the blobs come later, so only that it runs clean is checked.
#   demo_compare.sh ZULHOST PLUGIN WORKDIR XDG_RUNTIME_DIR
set -uo pipefail
zulhost="$1"
plugin="$2"
work="$3"
runtime="$4"
mkdir -p "$work"
export FX_DEMO_CLOCK=1  # shader time follows the host clock: the same frames on every run
zink=(env GALLIUM_DRIVER=zink LIBGL_ALWAYS_SOFTWARE=1 XDG_RUNTIME_DIR="$runtime")
frames=24
failed=0

render() {  # name, driver (llvmpipe|zink), zulhost options...
  local name="$1" driver="$2"
  shift 2
  local run=()
  [ "$driver" = zink ] && run=("${zink[@]}")
  rm -f "$work/${name}_${driver}"_*.png
  if ! "${run[@]}" "$zulhost" render "$plugin" --frames "$frames" --no-progress --strict "$@" \
      --output "$work/${name}_${driver}_%02d.png" 2>"$work/${name}_${driver}.log"; then
    echo "FAIL: $name on $driver:"
    cat "$work/${name}_${driver}.log"
    failed=$((failed + 1))
    return 1
  fi
  grep -q "rendered $frames frames" "$work/${name}_${driver}.log" || {
    echo "FAIL: $name on $driver rendered fewer frames"; failed=$((failed + 1)); return 1; }
  if [ "$driver" = zink ] && ! grep -q 'zink' "$work/${name}_${driver}.log"; then
    echo "FAIL: $name did not run on zink:"
    cat "$work/${name}_${driver}.log"
    failed=$((failed + 1))
    return 1
  fi
}

compare() {  # name
  local name="$1" i bad=0
  for i in $(seq -f '%02g' 0 $((frames - 1))); do
    if ! "$zulhost" compare "$work/${name}_llvmpipe_$i.png" "$work/${name}_zink_$i.png" \
        --tolerance 1 --max-fraction 0.0001 >"$work/${name}_compare_$i.txt"; then
      echo "FAIL: $name frame $i: $(cat "$work/${name}_compare_$i.txt")"
      bad=1
    fi
  done
  if [ "$bad" = 0 ]; then
    echo "PASS: $name: $frames frames agree ($(sort -t' ' -k4 -n "$work/${name}"_compare_*.txt | tail -1))"
  else
    failed=$((failed + 1))
  fi
}

for setting in defaults lit_debris; do
  opts=()
  [ "$setting" = lit_debris ] &&
    opts=(--param Studio_3D=0.6 --param Volume_3D=0.5 --param Material=Sparks)
  render "$setting" llvmpipe --in-flight 0 "${opts[@]}" &&
    render "$setting" zink --in-flight 0 "${opts[@]}" && compare "$setting"
done

# Queued: two frames in flight, debris on, no picture compared.
if render queued zink --in-flight 2 --param Material=Water --param Studio_3D=0.5; then
  echo "PASS: queued: $frames frames with two in flight on zink, host contract kept"
fi

echo "$failed failed"
[ "$failed" -eq 0 ]
