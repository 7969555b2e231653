#!/bin/bash
# Runs once inside the machine while the image is built (without -snapshot,
# so it stays in the image): creates the win32 Wine prefix the tests run in.
# The prefix counts as finished only with its marker file: a failed creation
# leaves files behind. Graphics=null lets programs create windows without an
# X server. The debugger started for a crash is a program that does nothing,
# so a crashing program ends at once with its exception code: Wine's own
# debugger, reading the test programs' debug information under emulation,
# took longer than the tests' time limits.
set -eu
. /share/wine-env.sh
rm -rf "$WINEPREFIX"
echo "prefix: wineboot --init"
wine wineboot --init
wineserver -w
echo "prefix: graphics driver null"
wine reg add 'HKCU\Software\Wine\Drivers' /v Graphics /d null /f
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
