#!/usr/bin/env bash
# Fails when a lower layer includes an upper one: src/kit may include "kit/..." and
# "platform/..." only, src/platform "platform/..." only. Usage: layering.sh <src dir>
set -euo pipefail
src="$1"
bad=$( { grep -Hn '^#include "' "$src"/kit/* | grep -vE '#include "(kit|platform)/' || true; }
       { grep -Hn '^#include "' "$src"/platform/* | grep -vE '#include "platform/' || true; } )
if [ -n "$bad" ]; then
  echo "lower layers include upper ones:"
  echo "$bad"
  exit 1
fi
echo "kit -> platform -> nothing of ours: ok"
