#!/usr/bin/env bash
# zulhost's help and version on the built program: help exits 0 on standard output, usage
# errors exit 2 on standard error, --version prints the project version.
#   cli.sh ZULHOST VERSION
set -uo pipefail
zulhost="$1"
version="$2"
out="$(mktemp)"
err="$(mktemp)"
trap 'rm -f "$out" "$err"' EXIT
failed=0

# expect EXIT_CODE STREAM TEXT -- ARGS...: runs zulhost ARGS and checks the code and that
# STREAM (out or err) holds TEXT while the other stream stays empty.
expect() {
  local code="$1" stream="$2" text="$3"
  shift 4
  "$zulhost" "$@" >"$out" 2>"$err"
  local rc=$? other
  if [ "$stream" = out ]; then other="$err"; stream="$out"; else other="$out"; stream="$err"; fi
  if [ "$rc" -ne "$code" ] || ! grep -qF -- "$text" "$stream" || [ -s "$other" ]; then
    echo "FAIL: zulhost $*: exit $rc (want $code), expected \"$text\" on one stream only"
    sed 's/^/  out: /' "$out" | head -n 5
    sed 's/^/  err: /' "$err" | head -n 5
    failed=1
  else
    echo "PASS: zulhost $*: exit $rc, \"$text\""
  fi
}

expect 0 out "zulhost $version" -- --version
expect 0 out "render" -- --help
expect 0 out "render" -- help
for command in info render bench compare validate; do
  expect 0 out "Usage: zulhost $command" -- "$command" --help
  expect 0 out "Usage: zulhost $command" -- help "$command"
done
expect 0 out "--contact-sheet" -- render plugin.so --frames 3 -h
expect 2 err "Usage: zulhost" --
expect 2 err "unknown command paint" -- paint
expect 2 err "--colour" -- render plugin.so --colour red
expect 2 err "zulhost render --help" -- render
expect 2 err "a level from 1 to 10" -- validate plugin.so --level 11
[ "$failed" -eq 0 ]
