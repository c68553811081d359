#!/usr/bin/env bash
# GPU pass timing through the plug-in: with FX_PASS_TIMES the first "passes ms:" line comes
# after the 30th frame and then one every 30 frames; without it there is none.
#   pass_times.sh ZULHOST PLUGIN
set -uo pipefail
zulhost="$1"
plugin="$2"
pattern='^passes ms: stab [0-9]+\.[0-9]{3} fields [0-9]+\.[0-9]{3} hist [0-9]+\.[0-9]{3} pre [0-9]+\.[0-9]{3} state [0-9]+\.[0-9]{3} main [0-9]+\.[0-9]{3} blit [0-9]+\.[0-9]{3} debris [0-9]+\.[0-9]{3}$'
failed=0
check() {  # frames, FX_PASS_TIMES set (1/0), lines expected
  local frames="$1" on="$2" want="$3" err
  err="$(mktemp)"
  if [ "$on" = 1 ]; then
    FX_PASS_TIMES=1 "$zulhost" render "$plugin" --size 64x36 --frames "$frames" --no-progress 2>"$err" >/dev/null
  else
    env -u FX_PASS_TIMES "$zulhost" render "$plugin" --size 64x36 --frames "$frames" --no-progress 2>"$err" >/dev/null
  fi
  local rc=$?
  local got
  got="$(grep -cE "$pattern" "$err")"
  if [ "$rc" -ne 0 ] || [ "$got" -ne "$want" ]; then
    echo "FAIL: $frames frames, FX_PASS_TIMES=$on: exit $rc, $got pass-time lines, expected $want"
    cat "$err"
    failed=$((failed + 1))
  else
    echo "PASS: $frames frames, FX_PASS_TIMES=$on: $got pass-time lines"
  fi
  rm -f "$err"
}
check 29 1 0
check 30 1 1
check 61 1 2
check 61 0 0
[ "$failed" -eq 0 ]
