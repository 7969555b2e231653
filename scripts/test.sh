#!/usr/bin/env bash
# Sets up, builds both widths and runs every test:
#   1. the 64-bit build's tests under Wine (ctest),
#   2. the static check of the 32-bit build's exports (part of ctest),
#   3. the 32-bit build's tests in an emulated machine (scripts/test32.sh;
#      KLIX_SKIP_32=1 skips it, and says so).
# Extra arguments go to ctest (for example -R Simulator).
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
# Where the time goes: each phase's seconds, printed at the end.
phases=()
t=$(date +%s)
phase() { local now; now=$(date +%s); phases+=("$1 $((now - t)) s"); t=$now; }
bash scripts/setup.sh || { echo "setup failed"; exit 1; }
phase setup
bash scripts/build.sh || { echo "build failed"; exit 1; }
phase "build (both widths)"
. scripts/wine-env.sh
klix_env_start
phase "Wine start"

jobs=${KLIX_TEST_JOBS:-2}
log="$root/build/ctest-x86_64.log"
ctest --test-dir build/x86_64 -j "$jobs" --output-on-failure --repeat until-pass:2 "$@" 2>&1 | tee "$log"
rc64=${PIPESTATUS[0]}
klix_env_stop
phase "x86_64 tests (ctest -j $jobs)"
total64=$(sed -n 's/.*tests passed, \([0-9]*\) tests failed out of \([0-9]*\).*/\2/p' "$log" | tail -1)
failed64=$(sed -n 's/.*tests passed, \([0-9]*\) tests failed out of \([0-9]*\).*/\1/p' "$log" | tail -1)
total64=${total64:-0}; failed64=${failed64:-0}
[ "$rc64" -ne 0 ] && [ "$failed64" -eq 0 ] && failed64=1

passed32=0; failed32=0; rc32=0
if [ "${KLIX_SKIP_32:-0}" = "1" ]; then
  echo "32-bit stage: skipped (KLIX_SKIP_32=1)"
elif [ -x scripts/test32.sh ]; then
  bash scripts/test32.sh
  rc32=$?
  if [ -f build/test32/summary.txt ]; then
    read -r passed32 failed32 < build/test32/summary.txt
  fi
  [ "$rc32" -ne 0 ] && [ "$failed32" -eq 0 ] && failed32=1
  phase "32-bit stage"
else
  echo "32-bit stage: not present yet"
fi

passed=$(( total64 - failed64 + passed32 ))
failed=$(( failed64 + failed32 ))
echo "x86_64 under Wine: $((total64 - failed64)) passed, $failed64 failed; i686 in the emulated machine: $passed32 passed, $failed32 failed"
echo "time: $(IFS=,; echo "${phases[*]}" | sed 's/,/, /g')"
echo "all: $passed passed, $failed failed"
[ "$rc64" -eq 0 ] && [ "$rc32" -eq 0 ]
