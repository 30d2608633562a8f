#!/usr/bin/env bash
# Instructions per pixel, counted by callgrind (the machine is too noisy for
# differences under 15 %): the 8-bit photo-like decode and the encodes, ours
# and giflib's, and the whole snipora process of the 2000 x 1500 whole-run
# cases (start-up included), with the save and without.
#   bench/callgrind.sh BUILD_DIR [--small]
# SNIPORA_PROGRAM=path counts another build's program in the whole run.
set -euo pipefail
build="${1:?build folder}"
small="${2:-}"
big=12000000 small_enc=1000000 run=3000000
[ "$small" = "--small" ] && big=120000 small_enc=10000 run=350000
out="$(mktemp -d)"
trap 'rm -rf "$out"' EXIT
bench() {  # benchmark filter, then valgrind's options
  local filter="$1"
  shift
  valgrind --tool=callgrind --callgrind-out-file="$out/cg" "$@" \
    "$build/bench/snipora_bench" $small --benchmark_filter="$filter" --benchmark_repetitions=1 \
    --benchmark_min_time=0.000001 --benchmark_enable_random_interleaving=false >/dev/null 2>&1
}
total() {  # a callgrind output file's instructions
  callgrind_annotate "$1" 2>/dev/null | awk '/PROGRAM TOTALS/ {gsub(",", "", $1); print $1}'
}
count() {  # benchmark filter, function whose inclusive cost counts, pixels
  bench "$1" --toggle-collect="$2"
  local ir
  ir="$(total "$out/cg")"
  echo "${1#^}: $ir instructions, $((ir / $3)) per pixel"
}
count '^decode/photo8/ours' 'gif_read*' $big
count '^decode/photo8/giflib' 'DGifSlurp' $big
for depth in 8 4 1; do
  count "^encode/photo${depth}_large/ours" 'gif_write*' $big
  count "^encode/photo${depth}_large/giflib" 'bench::giflib_encode*' $big
done

# The whole process, start-up included: the bench runs snipora under
# callgrind once a case, with its drag and save, and once leaving by Esc
# (read, store, dither, show: the headless run).
echo "key Esc" >"$out/esc.txt"
whole() {  # case, then "esc" to leave by Esc
  cat >"$out/program" <<WRAP
#!/bin/sh
${2:+export SNIPORA_INPUT="$out/esc.txt"}
exec valgrind --tool=callgrind --callgrind-out-file="$out/whole" "$(realpath "${SNIPORA_PROGRAM:-$build/snipora}")" "\$@"
WRAP
  chmod +x "$out/program"
  # Leaving by Esc saves no fragment, which the bench reports as a failure.
  SNIPORA_BENCH_PROGRAM="$out/program" bench "^wholerun/$1/ours" --toggle-collect=none || [ -n "${2:-}" ]
  local ir
  ir="$(total "$out/whole")"
  awk -v c="wholerun/$1 (the whole process${2:+, left by Esc})" -v ir="$ir" -v px="$run" \
    'BEGIN { printf "%s: %d instructions, %.1f per pixel\n", c, ir, ir / px }'
}
for c in photo8_large photo4_large photo1_large; do
  whole "$c"
  whole "$c" esc
done
