#!/usr/bin/env bash
# The web edition's tests: builds the site, installs puppeteer-core from npm
# and drives Debian's chromium and firefox-esr against the native program's
# results.
#   web/test.sh [PATH-OF-NATIVE-SNIPORA]
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/.." && pwd)"
source "$root/tools/packages.sh"
# A Node.js from elsewhere brings its own npm, which Debian's would clash with.
packages=("${WEB_TEST_PACKAGES[@]}")
command -v npm >/dev/null || packages+=(npm)
ensure_packages "${WEB_PACKAGES[@]}" "${packages[@]}"
"$here/build.sh"
if ! [ "$here/node_modules/.package-lock.json" -nt "$here/package-lock.json" ]; then
  echo "Installing puppeteer-core from npm into web/node_modules ..." >&2
  (cd "$here" && npm ci --no-audit --no-fund >/dev/null)
fi
export SNIPORA_NATIVE="${1:-$root/build/snipora}"
export SNIPORA_WEB_SHOT="${SNIPORA_WEB_SHOT:-$root/build-web/web.png}"
for browser in chromium firefox; do
  echo "Running the web tests in $browser ..." >&2
  SNIPORA_BROWSER=$browser node --test --test-reporter=tap "$here"/tests/*.test.mjs
  # The README's picture is chromium's.
  unset SNIPORA_WEB_SHOT
done
