#!/usr/bin/env bash
# Installs what is missing, builds with AddressSanitizer and UBSan into
# build-test/, runs every test (the web edition's in chromium), then fuzzes
# the GIF reader for a minute.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
source "$here/tools/packages.sh"
ensure_packages "${BUILD_PACKAGES[@]}" "${TEST_PACKAGES[@]}"
jobs="$(nproc)"
cmake -S "$here" -B "$here/build-test" -DCMAKE_BUILD_TYPE=Debug -DSNIPORA_SANITIZE=ON >/dev/null
cmake --build "$here/build-test" -j"$jobs"
(cd "$here/build-test" && ctest --output-on-failure -j"$jobs")
"$here/web/test.sh" "$here/build-test/snipora"
if [ -x "$here/fuzz/run.sh" ]; then
  "$here/fuzz/run.sh" "${SNIPORA_FUZZ_SECONDS:-60}"
fi
