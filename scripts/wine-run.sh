#!/bin/sh
# Runs a Windows program of the 64-bit build under Wine with the project's
# prefix, in the Korean locale of a station (system code page 949, see
# scripts/wine-env.sh); ctest uses it as the cross-compiling emulator.
#
# The program's output is kept in a file and passed on when it ends, unless
# KLIX_WINE_LIVE=1 (the demo and the benchmarks, whose output is watched as
# it comes). Wine starts its background processes (the desktop, device and
# service hosts) from whichever program needs them first, and they inherit
# that program's output: when that is ctest's pipe, ctest waits for them to
# end, long after the test program did, and reports a test that passed as
# timed out. A file is inherited instead.
: "${WINEPREFIX:=${KLIX_CACHE:-$HOME/.cache/klix}/wineprefix64}"
export WINEPREFIX
export WINEDEBUG="${WINEDEBUG:--all}"
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml=}"
: "${KLIX_WINE_LOCALE:=ko_KR.UTF-8}"
export LANG="$KLIX_WINE_LOCALE" LC_ALL="$KLIX_WINE_LOCALE"
if [ "${KLIX_WINE_LIVE:-0}" = 1 ]; then
  exec /usr/lib/wine/wine64 "$@"
fi
out=$(mktemp "${TMPDIR:-/tmp}/klix-wine-run.XXXXXX") || exec /usr/lib/wine/wine64 "$@"
exec 3<&0
/usr/lib/wine/wine64 "$@" <&3 >"$out" 2>&1 &
pid=$!
# A stop (ctest's time limit) stops the program too, and its output so far
# is still passed on.
trap 'kill -KILL "$pid" 2>/dev/null' TERM INT HUP
rc=0
wait "$pid" || rc=$?
while kill -0 "$pid" 2>/dev/null; do wait "$pid" || rc=$?; done
cat "$out"
rm -f "$out"
exit "$rc"
