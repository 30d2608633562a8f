#!/usr/bin/env bash
# The Debian package: built with CPack from a hardened release tree, clean
# in lintian, unpacked into a scratch root with dpkg-deb, and its binary
# crops a picture exactly as the tested build does.
#   package_test.sh SOURCE_DIR TREE REFERENCE_BINARY CXX CC [LAUNCHER]
set -euo pipefail
src=$1 tree=$2 reference=$3 cxx=$4 cc=$5 launcher=${6:-}
for tool in dpkg-deb dpkg-shlibdeps dpkg-buildflags lintian man readelf; do
  if ! command -v "$tool" >/dev/null; then
    echo "skipped: $tool is not installed (tools/packages.sh lists what the tests need)"
    exit 77
  fi
done
fail() { echo "FAILED: $*" >&2; exit 1; }

cmake -S "$src" -B "$tree" -DCMAKE_BUILD_TYPE=Release -DSNIPORA_TESTS=OFF -DSNIPORA_BENCH=OFF \
  -DCMAKE_CXX_COMPILER="$cxx" -DCMAKE_C_COMPILER="$cc" \
  ${launcher:+-DCMAKE_CXX_COMPILER_LAUNCHER="$launcher"} >/dev/null
rm -f "$tree"/snipora_*.deb
cmake --build "$tree" -j2 --target package >"$tree/package.log" 2>&1 ||
  { tail -30 "$tree/package.log" >&2; fail "the package did not build"; }
deb="$tree/snipora_1.3_amd64.deb"
[ -f "$deb" ] || fail "no $deb"

# Dependencies: libpng and libc found by dpkg-shlibdeps; SDL2 recommended.
depends=$(dpkg-deb -f "$deb" Depends)
recommends=$(dpkg-deb -f "$deb" Recommends)
[[ $depends == *libpng16-16* && $depends == *libc6* ]] || fail "Depends: $depends"
[[ $depends != *sdl* ]] || fail "SDL2 is a dependency: $depends"
[ "$recommends" = "libsdl2-2.0-0" ] || fail "Recommends: $recommends"

lintian --tag-display-limit 0 --display-info "$deb" >"$tree/lintian.txt" 2>&1 || true
cat "$tree/lintian.txt"
! grep -q '^E:' "$tree/lintian.txt" || fail "lintian reports errors"

root=$(mktemp -d)
work=$(mktemp -d)
trap 'rm -rf "$root" "$work"' EXIT
dpkg-deb -x "$deb" "$root"
for file in usr/bin/snipora usr/share/man/man1/snipora.1.gz \
  usr/share/bash-completion/completions/snipora usr/share/doc/snipora/copyright \
  usr/share/doc/snipora/changelog.gz usr/share/doc/snipora/README.md; do
  [ -f "$root/$file" ] || fail "the package lacks /$file"
done
# A plain install honours the prefix and DESTDIR, and leaves Debian's layout
# to the package.
DESTDIR="$work/dest" cmake --install "$tree" --prefix /opt/snipora >/dev/null
for file in bin/snipora share/man/man1/snipora.1 share/bash-completion/completions/snipora \
  share/doc/snipora/README.md share/doc/snipora/LICENSE; do
  [ -f "$work/dest/opt/snipora/$file" ] || fail "cmake --install did not install $file"
done
warnings=$(MANWIDTH=80 man --warnings -l "$root/usr/share/man/man1/snipora.1.gz" 2>&1 >/dev/null)
[ -z "$warnings" ] || fail "man warns: $warnings"

# Hardened: bind-now and relro, fortified calls, the stack protector, and
# the standard library's bounds checks (their messages are in the binary).
bin="$root/usr/bin/snipora"
# (Read whole first: grep -q would end the pipe early, which pipefail counts.)
dynamic=$(readelf -d "$bin") segments=$(readelf -l "$bin") symbols=$(readelf --dyn-syms -W "$bin")
grep -q 'FLAGS.*NOW' <<<"$dynamic" || fail "not linked with -z now"
grep -q GNU_RELRO <<<"$segments" || fail "not linked with relro"
grep -q '__[a-z]*_chk@' <<<"$symbols" || fail "no fortified calls"
grep -q '__stack_chk_fail@' <<<"$symbols" || fail "no stack protector"
grep -aq '__n < this->size()' "$bin" || fail "no _GLIBCXX_ASSERTIONS bounds checks"

[ "$("$bin" --version | head -1)" = "snipora 1.3" ] || fail "--version: $("$bin" --version)"

# A scripted crop with the installed binary, and the same with the tested
# build: the two fragments are one file.
cat >"$work/crop.txt" <<'SCRIPT'
move 40 30
press
move 200 150
release
key End
SCRIPT
for who in installed reference; do
  mkdir "$work/$who"
  cp "$src/samples/small.gif" "$work/$who/CAT.GIF"
  program=$bin
  [ $who = installed ] || program=$reference
  (cd "$work/$who" && SNIPORA_DISPLAY=none SNIPORA_CONSOLE=stderr SNIPORA_INPUT=../crop.txt \
    "$program" CAT.GIF PART.GIF </dev/null 2>console.txt >/dev/null) ||
    { cat "$work/$who/console.txt" >&2; fail "the $who binary's crop failed"; }
done
cmp "$work/installed/PART.GIF" "$work/reference/PART.GIF" || fail "the fragments differ"
echo "package: $(du -k "$deb" | cut -f1) KB, lintian clean of errors, crop as tested"
