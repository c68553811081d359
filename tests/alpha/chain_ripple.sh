#!/usr/bin/env bash
# The matte plug-in before the ripple, as a host's effect chain runs them, on a moving picture of
# a real person (the astronaut's portrait zoomed in over a second towards its top-left corner, so
# that she moves out of the frame's centre): the debris shows (the frames differ from Material
# None), and with Blob_Source Person the rings sit on the person, not around the whole frame.
#
#   chain_ripple.sh PYTHON ZULHOST ALPHA_PLUGIN RIPPLE_PLUGIN OUT
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
if [ $# -ne 5 ]; then
  echo "usage: chain_ripple.sh PYTHON ZULHOST ALPHA_PLUGIN RIPPLE_PLUGIN OUT" >&2
  exit 2
fi
python="$1" zulhost="$2" alpha="$3" ripple="$4" out="$5"
if [ -z "$alpha" ] || [ ! -f "$alpha" ]; then
  echo "chain_ripple: the matte plug-in $alpha is not built" >&2
  exit 1
fi

# A second at 20 frames a second (fewer frames than a host's 30 or 60 keep the test quick on two
# cores; the ripple's motion and debris follow the host's time, not the frame count).
frames=20
rm -rf "$out"
mkdir -p "$out/clip"
"$python" "$here/pictures.py" "$out" astronaut >/dev/null
# Zoom 1 to 2.2 anchored at the top-left over the first half second, then held: on the held
# frames the frame's centre is off her, and the rings checked there are not left behind by her
# movement (a ring stays where it was sent out while it spreads).
ffmpeg -loglevel error -y -loop 1 -i "$out/astronaut.png" \
  -vf "zoompan=z='min(1+1.2*on/9\,2.2)':x=0:y=0:d=$frames:s=512x512:fps=20" \
  -frames:v $frames -start_number 0 "$out/clip/f_%04d.png"

render() {  # OUTPUT_DIR PLUG-IN ARGUMENTS...: the clip through them, every frame a PNG
  local dir="$out/$1"
  shift
  if ! "$zulhost" render "$@" --strict --no-progress --input "$out/clip/f_%04d.png" \
    --frames $frames --fps 20 --output "$dir/f_%04d.png" >"$out/$(basename "$dir").log" 2>&1; then
    cat "$out/$(basename "$dir").log" >&2
    exit 1
  fi
}

# The matte alone, at its defaults: where the person is.
render matte "$alpha"
# Debris at full strength, the rings kept small and plain so that they hide no debris.
plain=(--param Rings=1 --param Radius=0.05 --param Distort=0 --param Rainbow=0 --param Dim=0
       --param Render_Scale=Full)
render debris_none "$alpha" --then "$ripple" "${plain[@]}" --param Debris=1 --param Material=None
render debris_sparks "$alpha" --then "$ripple" "${plain[@]}" --param Debris=1 \
  --param Material=Sparks
# One small ring per blob, drawn over the whole frame, without the blobs' smoothing lag, and the
# host waiting for every frame, so that the blobs' readback is not left further behind on a
# loaded machine.
rings=(--param Blob_Source=Person --param Blob_Smooth=0 --param Scope=Full_Frame --param Rings=1
       --param Radius=0.05 --param Distort=0 --param Dim=0 --param Debris=0
       --param Render_Scale=Full)
render rings_off "$alpha" --then "$ripple" "${rings[@]}" --param Mix=0 --in-flight 0
render rings_on "$alpha" --then "$ripple" "${rings[@]}" --param Mix=1 --in-flight 0

status=0
"$python" "$here/chain_checks.py" debris "$out/debris_none" "$out/debris_sparks" 10 19 0.01 \
  || status=1
"$python" "$here/chain_checks.py" rings "$out/rings_off" "$out/rings_on" "$out/matte" 14 19 0.7 \
  || status=1
exit $status
