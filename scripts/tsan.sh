#!/usr/bin/env bash
# Builds test programs with ThreadSanitizer into build/tsan and runs them:
#   scripts/tsan.sh [test program ...]   (default: json_tests)
# Slower than ./test.sh, so it is run on its own; any data race fails it.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/deps.sh
vrk_install_missing
build=build/tsan
jobs=$(( $(nproc 2>/dev/null || echo 2) < 4 ? $(nproc 2>/dev/null || echo 2) : 4 ))
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g" \
      -DVRK_TSAN=ON -DVRK_TESTS=ON
programs=("$@")
[ ${#programs[@]} -eq 0 ] && programs=(json_tests)
cmake --build "$build" -j "$jobs" --target "${programs[@]}"
export TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1"
for p in "${programs[@]}"; do
  echo "== $p"
  "$build/$p"
done
