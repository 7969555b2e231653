#!/bin/bash
# Runs once inside the machine while the image is built (without -snapshot,
# so it stays in the image): creates the win32 Wine prefix the tests run in.
# The prefix counts as finished only with its marker file: a failed creation
# leaves files behind. Windows go to the X display (Xvfb) that each run
# starts in the machine (none is needed here). The debugger started for a
# crash is a program that does nothing, so a crashing program ends at once
# with its exception code: Wine's own debugger, reading the test programs'
# debug information under emulation, took longer than the tests' limits.
set -eu
. /share/wine-env.sh
rm -rf "$WINEPREFIX"
echo "prefix: wineboot --init"
# Under load the first boot of a prefix in this machine can outlast the five
# minutes Wine's loader waits for it; the boot goes on regardless. So the
# boot's own end is awaited and its result checked, not the loader's status.
wine wineboot --init || echo "prefix: the loader gave up waiting (status $?); waiting for the boot itself"
wineserver -w
test -f "$WINEPREFIX/drive_c/windows/system32/user32.dll"
echo "prefix: no debugger for crashes"
aedebug='HKLM\Software\Microsoft\Windows NT\CurrentVersion\AeDebug'
wine reg add "$aedebug" /v Debugger /d 'cmd.exe /c exit' /f
wine reg add "$aedebug" /v Auto /d 1 /f
echo "prefix: Korean font names map to the Nanum fonts"
for f in Gulim Dotum Batang "Malgun Gothic"; do
  wine reg add 'HKCU\Software\Wine\Fonts\Replacements' /v "$f" /d NanumGothic /f
done
wineserver -w
test -f "$WINEPREFIX/system.reg"
touch "$WINEPREFIX/.klix-ready"
echo "prefix: ready"
