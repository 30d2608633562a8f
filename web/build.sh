#!/usr/bin/env bash
# Builds the web edition with Debian's emscripten into build-web/; the site
# (page, script, WebAssembly, sample picture) lands in build-web/site/.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
source "$root/tools/packages.sh"
ensure_packages "${WEB_PACKAGES[@]}"
# emcc's optimiser runs on a Node.js that does not search Debian's module
# folder, where acorn lives.
for dir in /usr/share/nodejs /usr/lib/nodejs; do
  [ -d "$dir/acorn" ] && export NODE_PATH="$dir${NODE_PATH:+:$NODE_PATH}"
done
echo "Building the web edition into $root/build-web/site ..." >&2
echo "Configuring with emscripten ..." >&2
emcmake cmake -S "$root" -B "$root/build-web" -DCMAKE_BUILD_TYPE=Release >/dev/null
# The build's own lines show how far it is: the first build takes minutes.
cmake --build "$root/build-web" -j"$(nproc)" --target site >&2
echo "The site is in $root/build-web/site." >&2
