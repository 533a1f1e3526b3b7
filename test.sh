#!/usr/bin/env bash
# Installs what is missing, builds with AddressSanitizer and
# UndefinedBehaviorSanitizer, and runs every test. Exits non-zero on any failure;
# with GCC 12 (what scripts/deps.sh installs on Debian 12) a compiler warning is one,
# in this build and in the program's optimised build as run.sh makes it.
# The build and the tests run as many at once as this process may use cores
# (`nproc` follows `taskset`); tests that load the machine on their own run
# while nothing else runs (RUN_SERIAL). The last line is the total time.
set -euo pipefail
cd "$(dirname "$0")"
started=$(date +%s)
trap 'elapsed=$(( $(date +%s) - started )); echo "test.sh: total $((elapsed / 60)) m $((elapsed % 60)) s"' EXIT
source scripts/deps.sh
vrk_install_missing
vrk_install_interop_packages

build=build/test
jobs=$(nproc 2>/dev/null || echo 2)
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g" \
      -DVRK_SANITIZE=ON -DVRK_TESTS=ON -DVRK_WERROR=ON
cmake --build "$build" -j "$jobs"
# The program as run.sh builds it: warnings that only the optimiser finds
# fail here too (a folder of its own, so run.sh's build keeps its flags).
cmake -S . -B build/check -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVRK_TESTS=OFF -DVRK_WERROR=ON
cmake --build build/check -j "$jobs" --target vrk_mcp_server
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
ctest --test-dir "$build" --output-on-failure -j "$jobs"
