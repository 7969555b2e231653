#!/bin/bash
# Runs once inside the machine while the image is built (without -snapshot,
# so it stays in the image): creates the win32 Wine prefix the tests run in.
# The prefix counts as finished only with its marker file: a failed creation
# leaves files behind. Windows go to the X display (Xvfb) each run starts in
# the machine. The debugger started for a crash is a program that does nothing,
# so a crashing program ends at once with its exception code: Wine's own
# debugger, reading the test programs' debug information under emulation,
# took longer than the tests' time limits.
set -eu
. /share/wine-env.sh
# The display of the runs, here too: the prefix is made as it will be used.
Xvfb :1 -screen 0 1280x1024x24 -nolisten tcp > /tmp/xvfb.log 2>&1 &
xvfb=$!
trap 'kill $xvfb 2>/dev/null' EXIT
export DISPLAY=:1
for i in $(seq 100); do [ -e /tmp/.X11-unix/X1 ] && break; sleep 0.2; done
rm -rf "$WINEPREFIX"
echo "prefix: wineboot --init"
wine wineboot --init
wineserver -w
echo "prefix: no debugger for crashes"
aedebug='HKLM\Software\Microsoft\Windows NT\CurrentVersion\AeDebug'
wine reg add "$aedebug" /v Debugger /d 'cmd.exe /c exit' /f
wine reg add "$aedebug" /v Auto /d 1 /f
wineserver -w
test -f "$WINEPREFIX/system.reg"
touch "$WINEPREFIX/.klix-ready"
echo "prefix: ready"
