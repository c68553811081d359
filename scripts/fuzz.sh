#!/usr/bin/env bash
# Builds the plugMain fuzz target with clang's libFuzzer (plus address and undefined-behaviour
# sanitizers) and runs it for a bounded time, with a GL context (EGL on llvmpipe) so that it
# drives live instances too. Usage: scripts/fuzz.sh [seconds]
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
# The host side of the target: a GL context of its own and the host-contract check.
host_sources="tools/host/gl_context.cpp tools/host/contract.cpp tools/host/plugin_library.cpp
              tools/host/parameters.cpp"
for s in $sources $host_sources tests/fuzz/dispatch_fuzz.cpp; do
  o="$out/$(echo "$s" | tr '/' '_').o"
  if [ ! -f "$o" ] || [ "$s" -nt "$o" ] || [ "$(find src tools -name '*.h' -newer "$o" | head -1)" ]; then
    clang++ $flags -fsanitize=fuzzer-no-link -I. -Isrc -I"$gen" -c "$s" -o "$o"
  fi
  objs+=("$o")
done
clang++ $flags "${objs[@]}" -o "$out/dispatch_fuzz" -lGLEW -lEGL -lOpenGL -ldl
# Leaks that the GL driver keeps for the life of the process are suppressed by name (see the
# file); ours are not. Under libFuzzer a broken host contract aborts and counts as a crash.
export LSAN_OPTIONS="suppressions=$PWD/tests/sanitizers/lsan.supp:print_suppressions=0"
"$out/dispatch_fuzz" -max_total_time="$seconds" -max_len=600 -print_final_stats=1 "$out/corpus"
