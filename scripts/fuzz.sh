#!/usr/bin/env bash
# Builds the plugMain fuzz target with clang's libFuzzer (plus address and undefined-behaviour
# sanitizers) and runs it for a bounded time. Usage: scripts/fuzz.sh [seconds]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-30}"
gen=build/linux/generated
out=build/fuzz
mkdir -p "$out/corpus"
test -f "$gen/zul_glsl.h" || { echo "build the linux preset first (generated GLSL header)"; exit 1; }

sources=$(ls src/kit/*.cpp src/platform/*.cpp src/plugin/*.cpp src/framework/*.cpp src/framework/debris/*.cpp \
             src/blobs/*.cpp src/diagnostics/*.cpp src/effects/ripple/*.cpp | grep -v -E '_(gpu)?test\.cpp$')
flags="-std=c++17 -O1 -g -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined"
objs=()
for s in $sources tests/fuzz/dispatch_fuzz.cpp; do
  o="$out/$(echo "$s" | tr '/' '_').o"
  if [ ! -f "$o" ] || [ "$s" -nt "$o" ]; then
    clang++ $flags -fsanitize=fuzzer-no-link -Isrc -I"$gen" -c "$s" -o "$o"
  fi
  objs+=("$o")
done
clang++ $flags "${objs[@]}" -o "$out/dispatch_fuzz" -lGLEW -lEGL -lOpenGL -ldl
"$out/dispatch_fuzz" -max_total_time="$seconds" -max_len=600 -print_final_stats=1 "$out/corpus"
