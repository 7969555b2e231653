#!/usr/bin/env bash
# The long run of the model-based random test (tests/model): batches of
# generated sequences against both interfaces, each layer in its own test
# program, until the time is up. Every batch prints its seed, every failure
# its shrunk sequence and replay line; the summary counts sequences and
# findings. The test command runs the same test, bounded.
#
#   scripts/model-long.sh [--minutes N] [--seed S] [--layer klix|pd|both] [--no-build] [--out DIR]
#
# --minutes  how long each layer runs (default 30)
# --seed     the first batch's seed (default: from the clock, printed)
# --layer    klix (the KLIX_ interface), pd (the NTGTEN interface) or both (default)
# --out      folder of the two output files (default build/model-long)
# Exit status: 0 when nothing was found, 1 when something was, 2 on a bad
# command line.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
minutes=30
seed=""
layer=both
build=1
out="$root/build/model-long"

usage() { sed -n '2,16p' "$0" | sed 's/^# \{0,1\}//'; }
while [ $# -gt 0 ]; do
  case "$1" in
    --minutes) minutes=${2:?}; shift 2 ;;
    --seed) seed=${2:?}; shift 2 ;;
    --layer) layer=${2:?}; shift 2 ;;
    --no-build) build=0; shift ;;
    --out) out=${2:?}; shift 2 ;;
    -h|--help) usage; exit 0 ;;
    *) echo "model-long: unknown argument $1" >&2; usage >&2; exit 2 ;;
  esac
done
case "$layer" in
  klix) tests="ModelRandom.KlixSequences" ;;
  pd) tests="ModelRandom.NtgtenSequences" ;;
  both) tests="ModelRandom.KlixSequences ModelRandom.NtgtenSequences" ;;
  *) echo "model-long: --layer is klix, pd or both" >&2; exit 2 ;;
esac
case "$minutes" in
  ''|*[!0-9.]*) echo "model-long: --minutes takes a number" >&2; exit 2 ;;
esac

bin="$root/build/x86_64/bin"
if [ "$build" = 1 ]; then
  [ -f "$root/build/x86_64/CMakeCache.txt" ] || bash "$root/scripts/build.sh" --target model_test
  cmake --build "$root/build/x86_64" -j "${KLIX_JOBS:-4}" --target model_test model_child KLIX_PD KLIXu IBScanUltimate >/dev/null
fi
[ -x "$bin/model_test.exe" ] || { echo "model-long: $bin/model_test.exe is not built" >&2; exit 2; }

. "$root/scripts/wine-env.sh"
klix_env_start
export KLIX_MODEL_MINUTES="$minutes"
[ -n "$seed" ] && export KLIX_MODEL_SEED="$seed"
mkdir -p "$out"
echo "model-long: $layer for $minutes minutes each${seed:+, seed $seed}; output in $out"
pids=()
for t in $tests; do
  # Each layer's output is kept whole in its file and shown as it comes.
  ( cd "$bin" && KLIX_WINE_LIVE=1 "$root/scripts/wine-run.sh" ./model_test.exe --gtest_filter="$t" 2>&1 \
      | tee "$out/$t.txt" | grep --line-buffered -E '^model |^FAILURE|^REPLAY ' ) &
  pids+=($!)
done
for p in "${pids[@]}"; do wait "$p" || true; done
status=0
for t in $tests; do
  grep -q '^\[  PASSED  \] 1 test' "$out/$t.txt" || status=1
  grep -E '^model (klix|pd): [0-9]+ batches' "$out/$t.txt" || echo "$t: no summary (see $out/$t.txt)"
done
exit "$status"
