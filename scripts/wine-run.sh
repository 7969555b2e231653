#!/bin/sh
# Runs a Windows program of the 64-bit build under Wine with the project's
# prefix; ctest uses it as the cross-compiling emulator.
: "${WINEPREFIX:=${KLIX_CACHE:-$HOME/.cache/klix}/wineprefix64}"
export WINEPREFIX
export WINEDEBUG="${WINEDEBUG:--all}"
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml=}"
exec /usr/lib/wine/wine64 "$@"
