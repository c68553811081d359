#!/usr/bin/env bash
# Zul Alpha's frame (General model, defaults) against Zul Ripple's default frame at 1920 x 1080,
# timed in turn in one zul_bench_ab run (the pass-through first, as the baseline), then the ratio
# of the two; then the counted work of Zul Alpha's matte passes.
#
#   bash bench/alpha_vs_ripple.sh [BUILD_DIR] [FRAMES]      BUILD_DIR defaults to build/linux
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build/linux}"
frames="${2:-60}"
out="$("$build/bench/zul_bench_ab" --size 1920x1080 --frames "$frames" --warmup 20 \
  "$build/passthrough.so" "$build/Zul_Ripple.so" --set Model=General "$build/Zul_Alpha.so")"
echo "$out"
ripple="$(echo "$out" | awk '$1 ~ /Zul_Ripple/ {print $(NF-3)}')"
alpha="$(echo "$out" | awk '$1 ~ /Zul_Alpha/ {print $(NF-3)}')"
awk -v a="$alpha" -v r="$ripple" \
  'BEGIN { printf "Zul Alpha / Zul Ripple (median wall time per frame): %.2f / %.2f ms = %.3f\n", a, r, a / r }'
echo
"$build/bench/zul_bench_alpha_counts"
