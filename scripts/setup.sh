#!/usr/bin/env bash
# Installs the Debian packages the project needs. Idempotent and quick when
# everything is there. Never installs wine32: these machines cannot run
# 32-bit code.
#
#   bash scripts/setup.sh         everything: both widths, the tests, the demo
#   bash scripts/setup.sh demo    only what the demo needs: the 64-bit cross
#                                 compiler, Wine and a virtual display
set -euo pipefail
# The demo: build the 64-bit DLLs, the simulator and the console client, and
# run them headless under 64-bit Wine (x11-utils: xdpyinfo checks a display;
# locales: Wine runs in the Korean locale of a station).
demo_pkgs=(cmake make g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 wine64 xvfb x11-utils locales)
# The rest: the 32-bit deliverable, GoogleTest, Hangul fonts and the
# screenshot tools of the window tests, the scripts of the export check.
test_pkgs=(g++-mingw-w64-i686 binutils-mingw-w64-i686 g++-mingw-w64-x86-64 wine xauth fonts-nanum imagemagick
           x11-apps googletest python3)
case "${1:-all}" in
  demo) pkgs=("${demo_pkgs[@]}") ;;
  all) pkgs=("${demo_pkgs[@]}" "${test_pkgs[@]}") ;;
  *) echo "usage: bash scripts/setup.sh [demo|all]" >&2; exit 2 ;;
esac
missing=()
for p in "${pkgs[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  echo "setup: installing ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi
# Stations run Korean Windows: Wine runs in the Korean locale (scripts/wine-env.sh),
# which needs the system's ko_KR.UTF-8 locale. It is listed in locale.gen too,
# so that a later locale-gen keeps it.
if [ -f /etc/locale.gen ] && ! grep -q '^ko_KR\.UTF-8[[:space:]]' /etc/locale.gen; then
  sed -i 's/^#[[:space:]]*\(ko_KR\.UTF-8[[:space:]]\+UTF-8\)/\1/' /etc/locale.gen
fi
if ! locale -a 2>/dev/null | grep -qix 'ko_KR.utf8'; then
  echo "setup: generating the ko_KR.UTF-8 locale"
  localedef -i ko_KR -f UTF-8 ko_KR.UTF-8
fi
