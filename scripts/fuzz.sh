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
list=build/linux/plugin_sources.txt
test -f "$gen/zul_glsl.h" && test -f "$list" ||
  { echo "build the linux preset first (generated GLSL header, plug-in source list)"; exit 1; }

# Every source of the plug-in, as the CMake build lists them (absolute paths), and its
# registration, which the CMake build links into the library itself.
sources="$(cat "$list") src/plugin/registration.cpp"
flags="-std=c++17 -O1 -g -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined"
objs=()
# The host side of the target: a GL context of its own and the host-contract check.
host_sources="tools/host/gl_context.cpp tools/host/contract.cpp tools/host/plugin_library.cpp
              tools/host/parameters.cpp tools/host/call_watch.cpp"
for s in $sources $host_sources tests/fuzz/dispatch_fuzz.cpp; do
  o="$out/$(echo "$s" | tr '/' '_').o"
  if [ ! -f "$o" ] || [ "$s" -nt "$o" ] || [ "$(find src tools -name '*.h' -newer "$o" | head -1)" ]; then
    clang++ $flags -fsanitize=fuzzer-no-link -I. -Isrc -I"$gen" -c "$s" -o "$o"
  fi
  objs+=("$o")
done
clang++ $flags "${objs[@]}" -o "$out/dispatch_fuzz" -lGLEW -lEGL -lOpenGL -ldl
# Under libFuzzer a broken host contract aborts and counts as a crash. Leak detection is off:
# with a GL context LeakSanitizer reports, for some inputs, two 56-byte blocks whose allocating
# frame lies in anonymous (driver-generated) code and carries no name a suppression could
# match. AddressSanitizer's other checks and UBSan stay on; our leaks are caught by the unit
# tests under LeakSanitizer and by the GL object and resident-memory checks of the GPU tests.
ASAN_OPTIONS="detect_leaks=0${ASAN_OPTIONS:+:$ASAN_OPTIONS}" \
  "$out/dispatch_fuzz" -max_total_time="$seconds" -max_len=600 -print_final_stats=1 \
  -detect_leaks=0 "$out/corpus"
