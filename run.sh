#!/usr/bin/env bash
# Builds Snipora (release, into build/) and runs it:
#   ./run.sh SOURCE DEST [/CGA|/EGA|/VGA|/HER]
# With no names it crops the bundled sample picture.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
source "$here/tools/packages.sh"
ensure_packages "${BUILD_PACKAGES[@]}"
cmake -S "$here" -B "$here/build" -DCMAKE_BUILD_TYPE=Release -DSNIPORA_TESTS=OFF \
  -DSNIPORA_BENCH=OFF >/dev/null
cmake --build "$here/build" -j"$(nproc)" --target snipora >/dev/null
if [ $# -eq 0 ] && [ -x "$here/samples/demo.sh" ]; then
  exec "$here/samples/demo.sh" "$here/build/snipora"
fi
exec "$here/build/snipora" "$@"
