# Sourced by run.sh and test.sh: installs the Debian packages that are
# missing, or says which they are when it cannot.
ensure_packages() {
  local missing=()
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  local sudo=""
  if [ "$(id -u)" -ne 0 ]; then
    if command -v sudo >/dev/null 2>&1 && sudo -n true 2>/dev/null; then
      sudo="sudo"
    else
      echo "Snipora needs these Debian packages: ${missing[*]}" >&2
      echo "Install them with: sudo apt-get install ${missing[*]}" >&2
      return 1
    fi
  fi
  echo "Installing ${missing[*]} ..." >&2
  $sudo apt-get update -qq >&2
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}" >&2
}

# What building Snipora needs, and what its tests need besides.
# dpkg-dev: dpkg-buildflags, Debian's hardening flags for release builds.
BUILD_PACKAGES=(g++ cmake make pkg-config libpng-dev libsdl2-dev dpkg-dev)
TEST_PACKAGES=(libgtest-dev libbenchmark-dev libgif-dev clang libclang-rt-14-dev xvfb xdotool x11-utils xterm tmux imagemagick)
# The benchmarks' peer for a whole crop.
TEST_PACKAGES+=(gifsicle)
# Other readers of the saved fragments.
TEST_PACKAGES+=(chromium python3-pil)
# The Debian package checked (its dependencies come from dpkg-dev's
# dpkg-shlibdeps), and the manual page read by the real man.
TEST_PACKAGES+=(lintian man-db)
# tools/terminal_screenshot.sh: the README's picture of the terminal display.
SCREENSHOT_PACKAGES=(xvfb xterm xdotool imagemagick)
# The web edition, and the browsers its tests drive with puppeteer-core from
# npm (npm itself is added where Node.js has none).
WEB_PACKAGES=(emscripten cmake make python3)
WEB_TEST_PACKAGES=(chromium firefox-esr)
