#!/usr/bin/env bash
# Instructions per pixel of the 8-bit photo-like decode, ours and giflib's,
# counted by callgrind (the machine is too noisy for differences under 15 %).
#   bench/callgrind.sh BUILD_DIR [--small]
set -euo pipefail
build="${1:?build folder}"
small="${2:-}"
pixels=12000000
[ "$small" = "--small" ] && pixels=120000
out="$(mktemp -d)"
trap 'rm -rf "$out"' EXIT
count() {  # benchmark filter, function whose inclusive cost counts
  valgrind --tool=callgrind --callgrind-out-file="$out/cg" --toggle-collect="$2" \
    "$build/bench/snipora_bench" $small --benchmark_filter="$1" --benchmark_repetitions=1 \
    --benchmark_min_time=0.000001 --benchmark_enable_random_interleaving=false >/dev/null 2>&1
  local ir
  ir="$(callgrind_annotate "$out/cg" 2>/dev/null | awk '/PROGRAM TOTALS/ {gsub(",", "", $1); print $1}')"
  echo "$1: $ir instructions, $((ir / pixels)) per pixel"
}
count 'decode/photo8/ours/' 'gif_read*'
count 'decode/photo8/giflib/' 'DGifSlurp'
