#!/usr/bin/env bash
# Fuzzes the GIF reader for a bounded time: builds the libFuzzer target with
# clang, AddressSanitizer and UBSan in its own build folder, seeds it with the
# test pictures, the past findings and a GIF corpus, and fails on any finding.
#
#   fuzz/run.sh [seconds, default 60] [corpus folder]
#
# The corpus folder defaults to $SNIPORA_CORPUS, then ../shared/corpus beside
# the checkout, when that is there. New inputs and findings go to the build folder
# ($SNIPORA_FUZZ_BUILD, default build-fuzz in the checkout).
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
top=$(dirname "$here")
seconds=${1:-60}
corpus=${2:-${SNIPORA_CORPUS:-}}
build=${SNIPORA_FUZZ_BUILD:-$top/build-fuzz}

if ! [[ $seconds =~ ^[0-9]+$ ]] || [ "$seconds" -eq 0 ]; then
  echo "fuzz/run.sh: the time must be a number of seconds above 0" >&2
  exit 2
fi
if [ -n "$corpus" ] && [ ! -d "$corpus" ]; then
  echo "fuzz/run.sh: no corpus folder at $corpus" >&2
  exit 2
fi
[ -z "$corpus" ] && [ -d "$top/../shared/corpus" ] && corpus=$top/../shared/corpus

mkdir -p "$build"
cmake -S "$top" -B "$build" -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSNIPORA_SANITIZE=ON -DSNIPORA_FUZZ=ON \
  -DSNIPORA_TESTS=OFF -DSNIPORA_BENCH=OFF >"$build/configure.log" 2>&1 ||
  { cat "$build/configure.log" >&2; exit 1; }
cmake --build "$build" --target gifread_fuzz -j2

work="$build/fuzz-inputs"
artifacts="$build/fuzz-findings"
mkdir -p "$work" "$artifacts"
seed_dirs=("$top/tests/pictures")
[ -d "$here/findings" ] && seed_dirs+=("$here/findings")
if [ -n "$corpus" ]; then
  seed_dirs+=("$corpus")
else
  echo "fuzz/run.sh: no shared corpus beside the checkout; seeding with the test pictures only"
fi

# -timeout: one file may decode to tens of millions of pixels under the
# sanitizers, which takes seconds, not minutes.
"$build/fuzz/gifread_fuzz" "$work" "${seed_dirs[@]}" \
  -max_total_time="$seconds" -timeout=30 -max_len=16384 -rss_limit_mb=4096 \
  -artifact_prefix="$artifacts/" -print_final_stats=1
echo "fuzz/run.sh: no finding in $seconds seconds"
