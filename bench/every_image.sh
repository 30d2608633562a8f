#!/bin/bash
# Cutting a screencast of many small delta frames with /ALL, beside
# gifsicle --crop: the whole process's CPU time (user + system, best of
# three) and its largest resident set, for screencasts of several lengths.
#
#   bench/every_image.sh [BUILD]   (default build-bench, a Release build)
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
snipora=$(cd "${1:-$here/build-bench}" && pwd)/snipora
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

# best_of CMD...: "seconds max-rss-KB" of the fastest of three runs.
best_of() {
  local best="" rss=0
  for _ in 1 2 3; do
    /usr/bin/time -f "%U %S %M" -o t "$@" >/dev/null 2>&1
    read -r u s m <t
    local cpu
    cpu=$(echo "$u + $s" | bc)
    if [ -z "$best" ] || [ "$(echo "$cpu < $best" | bc)" = 1 ]; then best=$cpu; fi
    [ "$m" -gt "$rss" ] && rss=$m
  done
  echo "$best $rss"
}

printf '%-22s %10s %10s %12s %12s\n' frames "ours s" "gifsicle s" "ours RSS KB" "gifsicle KB"
for frames in 100 400 783 1600; do
  read -r x0 y0 x1 y1 < <(/usr/bin/python3 "$here/tests/animations/make_animations.py" \
    . cast "$frames" 640 400)
  printf 'move %d %d\npress\nmove %d %d\nrelease\nkey End\n' "$x0" "$y0" "$x1" "$y1" >script
  read -r ours ours_rss < <(SNIPORA_DISPLAY=none SNIPORA_CONSOLE=stderr SNIPORA_INPUT=script \
    best_of "$snipora" cast part /ALL)
  crop="$x0,$y0+$((x1 - x0 + 1))x$((y1 - y0 + 1))"
  read -r peer peer_rss < <(best_of /usr/bin/gifsicle --crop "$crop" cast.gif -o peer.gif)
  printf '%-22s %10s %10s %12s %12s\n' "$frames x 640x400" "$ours" "$peer" "$ours_rss" "$peer_rss"
done
