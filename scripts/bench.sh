#!/usr/bin/env bash
# Builds and runs the benchmarks (64-bit build under Wine). Each prints its
# figures as ratios to a baseline measured in the same run.
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
bash scripts/setup.sh || exit 1
bash scripts/build.sh || exit 1
. scripts/wine-env.sh
klix_env_start
rc=0
for exe in build/x86_64/bin/*bench*.exe; do
  [ -e "$exe" ] || continue
  echo "== $(basename "$exe")"
  (cd build/x86_64/bin && KLIX_WINE_LIVE=1 "$root/scripts/wine-run.sh" "./$(basename "$exe")") || rc=1
done
klix_env_stop
exit $rc
