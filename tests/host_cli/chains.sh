#!/usr/bin/env bash
# zulhost render A --then B: each plug-in draws on the one before's output, as a host's effect
# chain does, and the settings after a --then reach that plug-in only. Each case renders a
# chain and a reference that must give the same frames exactly (or, marked "differs", must not),
# both in strict mode on the demo scene.
#   chains.sh ZULHOST BUILD_DIR WORK_DIR
set -uo pipefail
zulhost="$1"
build="$2"
work="$3"
rm -rf "$work"
mkdir -p "$work"
pass="$build/passthrough.so"
ripple="$build/Zul_Ripple.so"
tint="$build/fixtures/fixture_tint.so"
invert="$build/fixtures/fixture_invert.so"
frames=3
last=$(printf '%02d' $((frames - 1)))
export FX_DEMO_CLOCK=1

passed=0
failed=0
n=0
# render_ NAME ARGS...: frames into $work/NAME_%02d.png; false with its stderr shown on failure.
render_() {
  local name="$1"
  shift
  if ! "$zulhost" render "$@" --strict --no-progress --size 96x54 --frames "$frames" \
      --output "$work/${name}_%02d.png" >/dev/null 2>"$work/$name.err"; then
    sed 's/^/  | /' "$work/$name.err" | head -n 8
    return 1
  fi
}
# case_ WHAT same|differs CHAIN... -- REFERENCE...: renders both, compares their last frames.
case_() {
  local what="$1" want="$2" chain=() reference=()
  shift 2
  while [ "$1" != -- ]; do
    chain+=("$1")
    shift
  done
  shift
  reference=("$@")
  n=$((n + 1))
  local ok=0
  if render_ "chain$n" "${chain[@]}" && render_ "ref$n" "${reference[@]}"; then
    "$zulhost" compare "$work/chain${n}_$last.png" "$work/ref${n}_$last.png" --tolerance 0 \
      --max-fraction 0 >"$work/compare$n.txt" 2>&1
    local same=$?
    if [ "$want" = same ] && [ "$same" -eq 0 ]; then ok=1; fi
    if [ "$want" = differs ] && [ "$same" -ne 0 ]; then ok=1; fi
  fi
  if [ "$ok" = 1 ]; then
    passed=$((passed + 1))
  else
    failed=$((failed + 1))
    echo "FAILED: $what ($(cat "$work/compare$n.txt" 2>/dev/null))"
  fi
}

case_ "the pass-through then Zul Ripple is Zul Ripple alone" same \
  "$pass" --then "$ripple" -- "$ripple"
case_ "Zul Ripple's parameters after --then reach it" same \
  "$pass" --then "$ripple" --param Rings=4 --param Mix=0.7 --param-at 0.03:Speed=2 -- \
  "$ripple" --param Rings=4 --param Mix=0.7 --param-at 0.03:Speed=2
case_ "Zul Ripple's parameters after --then change its picture" differs \
  "$pass" --then "$ripple" --param Rings=4 --param Mix=0.7 -- "$ripple"
case_ "Zul Ripple then the pass-through is Zul Ripple alone" same \
  "$ripple" --then "$pass" -- "$ripple"

# The tint and the invert fixtures do not commute, and an opaque picture comes back unchanged
# from a PNG, so the chain must equal the invert run on the tint's own frames.
render_ tinted "$tint" --backdrop || failed=$((failed + 1))
case_ "tint then invert is the invert of the tint's frames" same \
  "$tint" --then "$invert" --backdrop -- "$invert" --input "$work/tinted_%02d.png"
case_ "invert then tint is not tint then invert" differs \
  "$invert" --then "$tint" --backdrop -- "$tint" --then "$invert" --backdrop
# Both have a parameter "Amount" (0 leaves the picture alone): it must reach only the plug-in it
# follows.
case_ "a --param after --then reaches the second plug-in only" same \
  "$tint" --then "$invert" --param Amount=0 -- "$tint"
case_ "a --param before --then reaches the first plug-in only" same \
  "$tint" --param Amount=0 --then "$invert" -- "$invert"
case_ "a --param-at after --then reaches the second plug-in only" same \
  "$tint" --then "$invert" --param-at 0:Amount=0 -- "$tint"
printf '0:Amount=0\n' >"$work/moves.txt"
case_ "an --automation after --then reaches the second plug-in only" same \
  "$tint" --then "$invert" --automation "$work/moves.txt" -- "$tint"
case_ "render options after --then are the render's" same \
  "$tint" --then "$invert" --backdrop --param Amount=0 -- "$tint" --backdrop
case_ "one plug-in twice: each use its own instance with its own parameters" same \
  "$tint" --then "$tint" --param Amount=0 -- "$tint"
case_ "one plug-in twice draws twice" differs "$tint" --then "$tint" -- "$tint"
case_ "three plug-ins" same \
  "$tint" --then "$pass" --then "$invert" --backdrop -- "$invert" --input "$work/tinted_%02d.png"

# A parameter the second plug-in does not have is named with it.
if "$zulhost" render "$tint" --then "$ripple" --param Amount=1 --frames 1 --no-progress \
    >/dev/null 2>"$work/unknown.err"; then
  failed=$((failed + 1))
  echo "FAILED: an unknown parameter after --then was accepted"
elif grep -q 'Zul Ripple: no parameter named "Amount"' "$work/unknown.err"; then
  passed=$((passed + 1))
else
  failed=$((failed + 1))
  echo "FAILED: an unknown parameter after --then: $(cat "$work/unknown.err")"
fi

# bench and info take the chain.
if "$zulhost" bench "$tint" --then "$invert" --param Amount=0.5 --size 32x18 --frames 2 \
    --warmup 0 --strict >"$work/bench.txt" 2>&1 &&
  grep -q "Zul Fixture Tint then Zul Fixture Inv vs built-in pass-through" "$work/bench.txt"; then
  passed=$((passed + 1))
else
  failed=$((failed + 1))
  echo "FAILED: bench of a chain: $(cat "$work/bench.txt")"
fi
if "$zulhost" info "$tint" --then "$invert" --json >"$work/info.json" 2>&1 &&
  python3 -c 'import json,sys; d=json.load(open(sys.argv[1])); assert [p["id"] for p in d]==["ZFTN","ZFIV"]' \
    "$work/info.json"; then
  passed=$((passed + 1))
else
  failed=$((failed + 1))
  echo "FAILED: info --json of a chain: $(head -c 400 "$work/info.json")"
fi

echo "$passed passed, $failed failed"
[ "$failed" = 0 ]
