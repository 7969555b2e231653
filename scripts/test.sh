#!/usr/bin/env bash
# Sets up, builds both widths and runs every test:
#   1. the release checks (scripts/release-check.sh: the release bundles made,
#      made again byte for byte, and checked; the sample client built from
#      each bundle alone and placed for the runs below; KLIX_SKIP_RELEASE=1
#      skips it, and says so),
#   2. the 64-bit build's tests under Wine (ctest), the bundle's sample run
#      among them,
#   3. the static check of the 32-bit build's exports (part of ctest),
#   4. the 32-bit build's tests with 32-bit Wine under QEMU's user-mode
#      emulation (scripts/test32.sh; KLIX_TEST32_RUNNER=machine runs them in
#      an emulated machine instead; KLIX_SKIP_32=1 skips the stage, and says
#      so).
# At the end: each phase's time and the ten slowest tests.
#
#   bash scripts/test.sh [--long] [ctest arguments]
#
# --long: the attack at full length (KLIX_ATTACK_FULL=1: every failing status
# in each cell of the fault matrix, the fault soak at 1,000 cycles); about
# ten minutes more of test time. Extra arguments go to ctest (for example
# -R Simulator).
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
if [ "${1:-}" = --long ]; then
  shift
  export KLIX_ATTACK_FULL=1
  echo "test: the long run (KLIX_ATTACK_FULL=1: the whole fault matrix, the 1,000-cycle soak)"
fi
# Where the time goes: each phase's seconds, printed at the end.
phases=()
t=$(date +%s)
phase() { local now; now=$(date +%s); phases+=("$1 $((now - t)) s"); t=$now; }
bash scripts/setup.sh || { echo "setup failed"; exit 1; }
phase setup
bash scripts/build.sh || { echo "build failed"; exit 1; }
phase "build (both widths)"
passedR=0; failedR=0; rcR=0
if [ "${KLIX_SKIP_RELEASE:-0}" = "1" ]; then
  echo "release checks: skipped (KLIX_SKIP_RELEASE=1)"
else
  bash scripts/release-check.sh
  rcR=$?
  if [ -f build/release-check/summary.txt ]; then
    read -r passedR failedR < build/release-check/summary.txt
  fi
  [ "$rcR" -ne 0 ] && [ "$failedR" -eq 0 ] && failedR=1
fi
phase "release checks"

. scripts/wine-env.sh
klix_env_start
phase "Wine start"

# One test per two processors, at least two (KLIX_TEST_JOBS sets another
# number): at one per processor on a 15-processor machine shared with other
# builds, one run of two had a Wine start that ended at once with status 1
# and no output (scripts/wine-run.sh now starts such a program once more);
# at seven the 64-bit tests took 400 s there instead of 808 s at two.
cores=$(nproc)
jobs=${KLIX_TEST_JOBS:-$(( cores / 2 > 2 ? cores / 2 : 2 ))}
log="$root/build/ctest-x86_64.log"
# scripts/wine-run.sh lists here each time Wine's loader died before a test
# program started and it ran the program once more.
export KLIX_WINE_RESTARTS="$root/build/wine-restarts.txt"
rm -f "$KLIX_WINE_RESTARTS"
# Every test runs once. Only the tests named in tests/retry-allowed.txt (each
# with its reason) get a second run when they fail, and one that passes only
# then is reported as flaky below: an intermittent fault never passes silently.
ctest --test-dir build/x86_64 -j "$jobs" --output-on-failure "$@" 2>&1 | tee "$log"
rc64=${PIPESTATUS[0]}
total64=$(sed -n 's/.*tests passed, \([0-9]*\) tests failed out of \([0-9]*\).*/\2/p' "$log" | tail -1)
failed64=$(sed -n 's/.*tests passed, \([0-9]*\) tests failed out of \([0-9]*\).*/\1/p' "$log" | tail -1)
total64=${total64:-0}; failed64=${failed64:-0}
[ "$rc64" -ne 0 ] && [ "$failed64" -eq 0 ] && failed64=1

flaky=()
allowed=$(sed -e 's/#.*//' tests/retry-allowed.txt 2>/dev/null | awk 'NF { print $1 }')
failed_names=$(sed -n '/The following tests FAILED:/,$ s/^[[:space:]]*[0-9][0-9]* - \(.*\) ([^)]*)$/\1/p' "$log")
for name in $failed_names; do
  if printf '%s\n' $allowed | grep -qxF -- "$name"; then
    echo "retrying $name (named in tests/retry-allowed.txt)"
    if ctest --test-dir build/x86_64 --output-on-failure -R "^${name//./\\.}\$" >>"$log" 2>&1; then
      flaky+=("$name")
      failed64=$((failed64 - 1))
    fi
  fi
done
[ "$failed64" -eq 0 ] && rc64=0
klix_env_stop
phase "x86_64 tests (ctest -j $jobs)"

passed32=0; failed32=0; rc32=0; results32=""
if [ "${KLIX_SKIP_32:-0}" = "1" ]; then
  echo "32-bit stage: skipped (KLIX_SKIP_32=1)"
elif [ -x scripts/test32.sh ]; then
  bash scripts/test32.sh
  rc32=$?
  results32=build/test32/results/results.json
  if [ -f build/test32/summary.txt ]; then
    read -r passed32 failed32 < build/test32/summary.txt
  fi
  [ "$rc32" -ne 0 ] && [ "$failed32" -eq 0 ] && failed32=1
  phase "32-bit stage"
else
  echo "32-bit stage: not present yet"
fi

passed=$(( passedR + total64 - failed64 + passed32 ))
failed=$(( failedR + failed64 + failed32 ))
echo "release checks: $passedR passed, $failedR failed; x86_64 under Wine: $((total64 - failed64)) passed, $failed64 failed; i686 (32-bit stage): $passed32 passed, $failed32 failed"
if [ "${#flaky[@]}" -gt 0 ]; then
  echo "FLAKY (failed, then passed on their one allowed retry): ${flaky[*]}"
else
  echo "flaky: none"
fi
if [ -s "$KLIX_WINE_RESTARTS" ]; then
  echo "WINE RESTARTS (Wine's loader ended by a signal before the program ran; started again):"
  cat "$KLIX_WINE_RESTARTS"
else
  echo "Wine restarts: none"
fi
python3 scripts/slowest.py 10 "$log" $results32
echo "time: $(IFS=,; echo "${phases[*]}" | sed 's/,/, /g')"
echo "all: $passed passed, $failed failed"
[ "$rcR" -eq 0 ] && [ "$rc64" -eq 0 ] && [ "$rc32" -eq 0 ]
