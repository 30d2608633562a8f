#!/usr/bin/env bash
# Builds Snipora (release, into build/) and runs it:
#   ./run.sh SOURCE DEST [/CGA|/EGA|/VGA|/HER]
# With no names it crops the bundled sample picture. ./run.sh --web builds
# the web edition into build-web/site/ and serves it on 127.0.0.1:8000.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
if [ "${1:-}" = "--web" ]; then
  "$here/web/build.sh"
  echo "Snipora's web edition: http://127.0.0.1:8000/ (Ctrl+C stops the server)"
  exec python3 -m http.server 8000 --bind 127.0.0.1 --directory "$here/build-web/site"
fi
source "$here/tools/packages.sh"
ensure_packages "${BUILD_PACKAGES[@]}"
# Quiet when there is nothing to build; otherwise says so and shows the
# build's progress (on standard error: standard output is the program's).
building=""
say_building() {
  [ -n "$building" ] || echo "Building Snipora (the first time takes a few minutes)..." >&2
  building=1
}
[ -f "$here/build/CMakeCache.txt" ] || say_building
cmake -S "$here" -B "$here/build" -DCMAKE_BUILD_TYPE=Release -DSNIPORA_TESTS=OFF \
  -DSNIPORA_BENCH=OFF >/dev/null
log="$here/build/run-build.log"
if ! cmake --build "$here/build" -j"$(nproc)" --target snipora 2>&1 | tee "$log" |
  while IFS= read -r line; do
    case "$line" in *"Building "* | *"Linking "*) say_building ;; esac
    [ -z "$building" ] || printf '%s\n' "$line" >&2
  done; then
  grep -q -e "Building " -e "Linking " "$log" || cat "$log" >&2
  echo "The build failed." >&2
  exit 1
fi
if [ $# -eq 0 ] && [ -x "$here/samples/demo.sh" ]; then
  exec "$here/samples/demo.sh" "$here/build/snipora"
fi
exec "$here/build/snipora" "$@"
