#!/usr/bin/env bash
# The README's picture of the terminal display: Snipora on the bundled sample
# in a real xterm that draws SIXEL (xterm -ti vt340) on Xvfb, a rectangle
# dragged by xdotool, the xterm window saved as docs/terminal-sixel.png.
#   tools/terminal_screenshot.sh [SNIPORA_BINARY]    (default: build/snipora)
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
binary="$(realpath "${1:-$here/build/snipora}")"
source "$here/tools/packages.sh"
ensure_packages "${SCREENSHOT_PACKAGES[@]}"

work="$(mktemp -d)"
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

display=":$((100 + RANDOM % 400))"
Xvfb "$display" -screen 0 800x600x24 -nolisten tcp >/dev/null 2>&1 &
pids+=($!)
export DISPLAY="$display"
for _ in $(seq 50); do xdotool getmouselocation >/dev/null 2>&1 && break; sleep 0.1; done

cp "$here/samples/sample.gif" "$work/"
# 112 x 40 cells of xterm's 6 x 13 font hold the VGA's 640 x 480 once.
echo "Showing the sample in xterm -ti vt340 on $display ..." >&2
(cd "$work" && xterm -ti vt340 -geometry 112x40+0+0 \
  -e env SNIPORA_DISPLAY=terminal "$binary" sample part) >/dev/null 2>&1 &
pids+=($!)
window="$(xdotool search --sync --class xterm | head -1)"
sleep 4
xdotool mousemove 200 150 mousedown 1
for i in $(seq 1 20); do
  xdotool mousemove $((200 + i * 12)) $((150 + i * 8))
  sleep 0.05
done
sleep 1
import -window "$window" "$here/docs/terminal-sixel.png"
xdotool mouseup 1 key Escape
echo "Wrote docs/terminal-sixel.png" >&2
