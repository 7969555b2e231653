#!/bin/bash
# Runs once inside the machine while the image is built (without -snapshot,
# so it stays in the image): creates the win32 Wine prefix the tests run in.
# The prefix counts as finished only with its marker file: a failed creation
# leaves files behind. Graphics=null lets programs create windows without an
# X server.
set -eu
. /share/wine-env.sh
rm -rf "$WINEPREFIX"
echo "prefix: wineboot --init"
wine wineboot --init
wineserver -w
echo "prefix: graphics driver null"
wine reg add 'HKCU\Software\Wine\Drivers' /v Graphics /d null /f
wineserver -w
test -f "$WINEPREFIX/system.reg"
touch "$WINEPREFIX/.klix-ready"
echo "prefix: ready"
