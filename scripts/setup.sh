#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need. Idempotent and
# quick when everything is there. Never installs wine32: these machines
# cannot run 32-bit code.
set -euo pipefail
pkgs=(cmake make g++-mingw-w64-i686 g++-mingw-w64-x86-64 binutils-mingw-w64-i686 binutils-mingw-w64-x86-64
      wine64 wine xvfb xauth x11-utils fonts-nanum imagemagick x11-apps googletest python3 locales)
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
