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
# KLIX_WINE64: another loader in its place (the runner's own test).
wine64=${KLIX_WINE64:-/usr/lib/wine/wine64}
export WINEDEBUG="${WINEDEBUG:--all}"
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml=}"
: "${KLIX_WINE_LOCALE:=ko_KR.UTF-8}"
export LANG="$KLIX_WINE_LOCALE" LC_ALL="$KLIX_WINE_LOCALE"
if [ "${KLIX_WINE_LIVE:-0}" = 1 ]; then
  exec "$wine64" "$@"
fi
out=$(mktemp "${TMPDIR:-/tmp}/klix-wine-run.XXXXXX") || exec "$wine64" "$@"
exec 3<&0
stopped=0
# A stop (ctest's time limit) stops the program too, and its output so far
# is still passed on.
trap 'stopped=1; kill -KILL "$pid" 2>/dev/null' TERM INT HUP
run_once() {
  started=$(date +%s.%N)
  "$wine64" "$@" <&3 >"$out" 2>&1 &
  pid=$!
  rc=0
  wait "$pid" || rc=$?
  while kill -0 "$pid" 2>/dev/null; do wait "$pid" || rc=$?; done
  seconds=$(awk -v a="$started" -v b="$(date +%s.%N)" 'BEGIN { printf "%.2f", b - a }')
}
run_once "$@"
# Wine's own loader ended before the program wrote a byte (the test programs
# write their first line as soon as they start): none of the program's code
# can have run. That is a loader killed by a signal, or a loader that gave
# up at once with status 1 (seen on a machine busy with many Wine
# processes: status 1 within 0.01 s, nothing written). It starts once
# more, and says so in the output and in KLIX_WINE_RESTARTS (the test
# command lists them). A program that crashed (status 5 and the like) or
# ran for a while is never started again.
restart=""
if [ "$stopped" = 0 ] && [ ! -s "$out" ]; then
  if [ "$rc" -gt 128 ]; then
    restart="wine-run: Wine ended by signal $((rc - 128)) after $seconds s before $1 wrote anything; started again"
  elif [ "$rc" = 1 ] && awk -v s="$seconds" 'BEGIN { exit !(s < 1.0) }'; then
    restart="wine-run: Wine gave up with status 1 after $seconds s before $1 wrote anything; started again"
  fi
fi
if [ -n "$restart" ]; then
  [ -n "${KLIX_WINE_RESTARTS:-}" ] && echo "$restart: $*" >>"$KLIX_WINE_RESTARTS"
  run_once "$@"
fi
cat "$out"
[ -n "$restart" ] && echo "$restart"
# A failure says how the process ended, also when it wrote nothing.
if [ "$rc" -ne 0 ]; then
  if [ "$rc" -gt 128 ]; then how="signal $((rc - 128))"; else how="status $rc"; fi
  echo "wine-run: $1 ended with $how after $seconds s"
fi
rm -f "$out"
exit "$rc"
