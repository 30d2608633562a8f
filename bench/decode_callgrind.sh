#!/usr/bin/env bash
# Instructions per pixel of each decode case, Snipora's, giflib's and (when
# built with it) Wuffs', counted by callgrind (1000 x 750 pictures unless
# DECODE_SIZE=WxH says otherwise).
#   bench/decode_callgrind.sh BUILD_DIR [CASE...]
set -euo pipefail
build="${1:?build folder}"
shift
cases=("${@:-photo8 noise8 photo4 photo1}")
read -r -a cases <<<"${cases[*]}"
size="${DECODE_SIZE:-1000x750}"
pixels=$((${size%x*} * ${size#*x}))
out="$(mktemp -d)"
trap 'rm -rf "$out"' EXIT
count() {  # case, reader, function whose inclusive cost counts
  valgrind --tool=callgrind --callgrind-out-file="$out/cg" --toggle-collect="$3" \
    "$build/bench/snipora_decode_bench" --size=$size --benchmark_filter="decode/$1/$2(/|\$)" \
    --benchmark_repetitions=1 --benchmark_min_time=0.000001 \
    --benchmark_enable_random_interleaving=false >/dev/null 2>&1 || return 0
  local ir
  ir="$(callgrind_annotate "$out/cg" 2>/dev/null | awk '/PROGRAM TOTALS/ {gsub(",", "", $1); print $1}')"
  [ -n "$ir" ] && [ "$ir" != 0 ] && printf '%-8s %-7s %6.1f instr/px\n' "$1" "$2" "$(echo "$ir / $pixels" | bc -l)"
  return 0
}
for c in "${cases[@]}"; do
  count "$c" ours 'gif_read*'
  count "$c" giflib 'DGifSlurp'
  count "$c" wuffs 'wuffs_peer_decode'
done
