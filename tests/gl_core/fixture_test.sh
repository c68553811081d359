#!/usr/bin/env bash
# The entry-point check refuses what it must in a file of calls outside OpenGL 4.1 core, and
# only those: each expected name is reported, nothing in a comment or a string is.
set -u
here=$(cd "$(dirname "$0")" && pwd)
out=$("${PYTHON:-python3}" "$here/check_entry_points.py" "$1" "$here/fixture")
status=$?
echo "$out"
[ "$status" = 1 ] || { echo "expected exit 1, got $status"; exit 1; }
for name in glDispatchCompute glTextureStorage2D glBegin "GL_COMPLETION_STATUS_KHR is used without"; do
  grep -q "^FAIL .*$name" <<<"$out" || { echo "not reported: $name"; exit 1; }
done
for name in glMultiDrawArraysIndirectCount glMultiDrawElementsIndirectCount glGetProgramiv GL_RGBA8; do
  if grep -q "^FAIL .*$name" <<<"$out"; then echo "wrongly reported: $name"; exit 1; fi
done
echo "the check refuses exactly the calls outside 4.1 core"
