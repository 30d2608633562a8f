#!/usr/bin/env bash
# Crops the sample picture: in the window or the terminal when there is one,
# otherwise by the demo's input script. Everything it makes goes into
# ./snipora-demo/ under the current folder.
#   samples/demo.sh PATH-OF-SNIPORA
set -uo pipefail
if [ $# -ne 1 ]; then
  echo "usage: samples/demo.sh PATH-OF-SNIPORA" >&2
  exit 2
fi
bin="$(cd "$(dirname "$1")" && pwd)/$(basename "$1")"
here="$(cd "$(dirname "$0")" && pwd)"
out="$PWD/snipora-demo"
mkdir -p "$out" || exit 1
cp "$here/sample.gif" "$out/SAMPLE.GIF" || exit 1
rm -f "$out/FRAGMENT.GIF" "$out"/demo-*.png
cd "$out" || exit 1

scripted() {
  SNIPORA_DISPLAY=none SNIPORA_INPUT="$here/demo.txt" "$bin" SAMPLE FRAGMENT
  local status=$?
  echo
  echo "The demo cropped the sample picture by its input script ($here/demo.txt)."
  if [ -f FRAGMENT.GIF ]; then
    echo "  the fragment:   $out/FRAGMENT.GIF"
  else
    echo "  no fragment was saved (status $status)"
  fi
  echo "  the screenshots: $(ls "$out"/demo-*.png 2>/dev/null | tr '\n' ' ')"
  echo "  the picture:    $out/SAMPLE.GIF"
  return $status
}

# A person can answer the picture on a desktop or in a terminal.
if [ -n "${SNIPORA_DISPLAY:-}" ]; then
  [ "$SNIPORA_DISPLAY" = none ] && { scripted; exit $?; }
elif [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && ! { [ -t 0 ] && [ -t 1 ]; }; then
  scripted
  exit $?
fi

echo "Snipora crops its sample picture: drag a rectangle with the left button,"
echo "End saves it, Esc leaves. Rest the pointer on an edge to scroll."
"$bin" SAMPLE FRAGMENT
status=$?
if [ $status -eq 8 ] && [ -z "${SNIPORA_DISPLAY:-}" ]; then
  echo "No screen could show the picture here; the demo runs its input script instead."
  scripted
  exit $?
fi
echo
if [ -f FRAGMENT.GIF ]; then
  echo "Your fragment: $out/FRAGMENT.GIF"
else
  echo "No fragment was saved; the picture is in $out/SAMPLE.GIF"
fi
exit $status
