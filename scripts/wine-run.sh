#!/bin/sh
# Runs a Windows program of the 64-bit build under Wine with the project's
# prefix, in the Korean locale of a station (system code page 949, see
# scripts/wine-env.sh); ctest uses it as the cross-compiling emulator.
: "${WINEPREFIX:=${KLIX_CACHE:-$HOME/.cache/klix}/wineprefix64}"
export WINEPREFIX
export WINEDEBUG="${WINEDEBUG:--all}"
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml=}"
: "${KLIX_WINE_LOCALE:=ko_KR.UTF-8}"
export LANG="$KLIX_WINE_LOCALE" LC_ALL="$KLIX_WINE_LOCALE"
exec /usr/lib/wine/wine64 "$@"
