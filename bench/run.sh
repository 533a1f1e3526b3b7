#!/usr/bin/env bash
# Builds the benchmarks in Release (with debug info) and runs the ones named,
# or all of them: bench/run.sh [program ...]
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/deps.sh
vrk_install_missing ${VRK_BENCH_PACKAGES:-}
build=build/bench
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVRK_TESTS=OFF -DVRK_BENCH=ON
cmake --build "$build" -j "$(nproc 2>/dev/null || echo 2)"
progs=("$@")
if [ ${#progs[@]} -eq 0 ]; then
  mapfile -t progs < <(find "$build/bench" -maxdepth 2 -type f -executable -name 'bench_*' -printf '%f\n' | sort)
fi
for p in "${progs[@]}"; do
  exe=$(find "$build/bench" -maxdepth 2 -type f -executable -name "$p" | head -n 1)
  echo "== $p"
  "$exe"
done
