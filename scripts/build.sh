#!/usr/bin/env bash
# Builds both widths: build/x86_64 (runs the tests under Wine) and build/i686
# (the deliverable). Each build's bin/ folder holds the runnable set.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
jobs=${KLIX_JOBS:-$(nproc)}
for arch in x86_64 i686; do
  dir="$root/build/$arch"
  if [ ! -f "$dir/CMakeCache.txt" ]; then
    cmake -S "$root" -B "$dir" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchain-$arch.cmake" >/dev/null
  fi
  t=$(date +%s)
  cmake --build "$dir" -j "$jobs" "$@"
  echo "build: $arch $(( $(date +%s) - t )) s"
done
