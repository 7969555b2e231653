#!/usr/bin/env bash
# Builds both widths: build/x86_64 (runs the tests under Wine) and build/i686
# (the deliverable). Each build's bin/ folder holds the runnable set.
# Extra arguments go to cmake --build (for example --target KLIX_PD).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
jobs=${KLIX_JOBS:-$(nproc)}
for arch in x86_64 i686; do
  dir="$root/build/$arch"
  # The demo configures its tree without the tests (scripts/demo.sh): here
  # they are always on.
  if [ ! -f "$dir/CMakeCache.txt" ] || grep -q '^KLIX_TESTS:BOOL=OFF' "$dir/CMakeCache.txt"; then
    cmake -S "$root" -B "$dir" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchain-$arch.cmake" -DKLIX_TESTS=ON >/dev/null
  fi
  t=$(date +%s)
  cmake --build "$dir" -j "$jobs" "$@"
  echo "build: $arch $(( $(date +%s) - t )) s"
done
