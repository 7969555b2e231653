#!/usr/bin/env bash
# The demo's clean-up ends only the Wine it started.
#   left-open ROOT: a KLIX_PD_Tool.exe is open in the prefix before the demo
#     runs there; afterwards it still runs (then this script ends it, by its
#     process id: it started it).
#   own-wine ROOT: in a prefix of this test's own where no Wine runs, the
#     demo starts Wine and ends it again: no wineserver of that prefix is left.
# Both take the picture (exit status 0). The build must be there
# (scripts/build.sh); the demo runs with --no-build.
set -uo pipefail
case_name=$1
root=$2
. "$root/scripts/wine-env.sh"
export KLIX_CACHE="${KLIX_CACHE:-$HOME/.cache/klix}"
bin="$root/build/x86_64/bin"
fail() { echo "FAIL: $*"; exit 1; }

# The wineserver of a prefix runs in a folder "server-<dev>-<inode>".
server_of() {
  local name pid cwd
  name=$(stat -c 'server-%d-%i' "$1" | awk -F- '{ printf "server-%x-%x", $2, $3 }')
  for pid in $(pgrep -u "$(id -u)" wineserver 2>/dev/null); do
    cwd=$(readlink "/proc/$pid/cwd" 2>/dev/null) || continue
    [ "${cwd##*/}" = "$name" ] && { echo "$pid"; return 0; }
  done
  return 1
}
programs_of() {
  WINEPREFIX="$1" klix_wine winedbg --command "info proc" </dev/null 2>/dev/null | sed -n "s/.*'\(.*\)'.*/\1/p"
}

case "$case_name" in
  left-open)
    export WINEPREFIX="${WINEPREFIX:-$KLIX_CACHE/wineprefix64}"
    folder=$(mktemp -d "${TMPDIR:-/tmp}/klix-demo-test.XXXXXX")
    trap 'rm -rf "$folder"' EXIT
    for f in KLIXu.dll KLIX_PD.dll KLIX_PD_Tool.exe IBScanUltimate.dll; do cp "$bin/$f" "$folder/" || fail "no $f"; done
    (cd "$folder" && exec env LANG="$KLIX_WINE_LOCALE" LC_ALL="$KLIX_WINE_LOCALE" WINEDEBUG=-all \
      /usr/lib/wine/wine64 ./KLIX_PD_Tool.exe </dev/null >/dev/null 2>&1) &
    tool=$!
    for _ in $(seq 1 150); do
      programs_of "$WINEPREFIX" | grep -qx 'KLIX_PD_Tool.exe' && break
      sleep 0.2
    done
    programs_of "$WINEPREFIX" | grep -qx 'KLIX_PD_Tool.exe' || { kill "$tool"; fail "the tool did not start"; }
    bash "$root/scripts/demo.sh" --no-build --no-preview >"$folder/demo.txt" 2>&1
    rc=$?
    tail -5 "$folder/demo.txt"
    alive=0
    kill -0 "$tool" 2>/dev/null && programs_of "$WINEPREFIX" | grep -qx 'KLIX_PD_Tool.exe' && alive=1
    kill "$tool" 2>/dev/null
    wait "$tool" 2>/dev/null
    [ "$rc" -eq 0 ] || fail "the demo ended with $rc"
    ((alive)) || fail "the tool left open was ended by the demo"
    grep -q "Wine was running in $WINEPREFIX already" "$folder/demo.txt" || fail "the demo did not say that Wine stays"
    echo "PASS: the tool left open still ran after the demo"
    ;;
  own-wine)
    # A prefix of this test alone (made once, as the demo makes any).
    export WINEPREFIX="$KLIX_CACHE/wineprefix64-demo-test"
    if pid=$(server_of "$WINEPREFIX" 2>/dev/null); then
      # Left by an earlier run of this test: this test's own.
      /usr/lib/wine/wineserver -k 2>/dev/null
      for _ in $(seq 1 50); do server_of "$WINEPREFIX" >/dev/null 2>&1 || break; sleep 0.2; done
    fi
    out=$(mktemp "${TMPDIR:-/tmp}/klix-demo-test.XXXXXX")
    trap 'rm -f "$out"' EXIT
    bash "$root/scripts/demo.sh" --no-build --no-preview >"$out" 2>&1
    rc=$?
    tail -5 "$out"
    [ "$rc" -eq 0 ] || fail "the demo ended with $rc"
    grep -q "Wine was running" "$out" && fail "the demo took its own Wine for somebody else's"
    for _ in $(seq 1 50); do server_of "$WINEPREFIX" >/dev/null || break; sleep 0.2; done
    if pid=$(server_of "$WINEPREFIX"); then fail "the wineserver $pid the demo started still runs"; fi
    echo "PASS: the demo ended the Wine it started"
    ;;
  *) fail "unknown case $case_name" ;;
esac
