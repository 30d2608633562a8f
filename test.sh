#!/usr/bin/env bash
# Installs what is missing, builds with AddressSanitizer and UBSan into
# build-test/, runs every test (the web edition's in chromium), builds
# everything once more with clang into build-test-clang/ (no second run), then
# fuzzes the GIF reader for a minute. Warnings are errors in both builds.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
source "$here/tools/packages.sh"
ensure_packages "${BUILD_PACKAGES[@]}" "${TEST_PACKAGES[@]}"
jobs="$(nproc)"
launcher=()
if command -v ccache >/dev/null; then
  launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
  # Paths relative to the checkout, so a fresh clone elsewhere reuses the cache.
  export CCACHE_BASEDIR="$here" CCACHE_NOHASHDIR=true
fi
cmake -S "$here" -B "$here/build-test" -DCMAKE_BUILD_TYPE=Debug -DSNIPORA_SANITIZE=ON \
  -DSNIPORA_WERROR=ON "${launcher[@]}" >/dev/null
cmake --build "$here/build-test" -j"$jobs"
(cd "$here/build-test" && ctest --output-on-failure -j"$jobs")
"$here/web/test.sh" "$here/build-test/snipora"
echo "test.sh: building everything with clang"
cmake -S "$here" -B "$here/build-test-clang" -DCMAKE_BUILD_TYPE=Debug -DCMAKE_C_COMPILER=clang \
  -DCMAKE_CXX_COMPILER=clang++ -DSNIPORA_WERROR=ON -DSNIPORA_FUZZ=ON "${launcher[@]}" >/dev/null
cmake --build "$here/build-test-clang" -j"$jobs" >"$here/build-test-clang/build.log" 2>&1 ||
  { grep -E -A3 "error|warning" "$here/build-test-clang/build.log" >&2 || tail -40 "$here/build-test-clang/build.log" >&2; exit 1; }
echo "test.sh: the clang build is clean"
if [ -x "$here/fuzz/run.sh" ]; then
  "$here/fuzz/run.sh" "${SNIPORA_FUZZ_SECONDS:-60}"
fi
