#!/usr/bin/env bash
# Builds the libFuzzer harnesses of fuzz/ with clang (address and undefined
# behaviour sanitizers) and runs each for a while:
#   scripts/fuzz.sh [seconds per harness, default 60] [harness ...]
# The committed seeds are fuzz/corpus/<name>/; an input that fails is written
# there (crash-*, leak-*, timeout-*), so that the replay test runs it from
# then on once it is committed with its fix.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/deps.sh
vrk_install_missing "${vrk_fuzz_packages[@]}"
seconds=${1:-60}
shift || true
build=build/fuzz
CXX=clang++ cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVRK_TESTS=OFF -DVRK_FUZZ=ON
harnesses=("$@")
if [ ${#harnesses[@]} -eq 0 ]; then
  mapfile -t harnesses < <(ls fuzz/*_fuzz.cpp | xargs -n1 basename | sed 's/_fuzz\.cpp$//')
fi
targets=()
for h in "${harnesses[@]}"; do targets+=("${h}_fuzz"); done
cmake --build "$build" -j "${VRK_FUZZ_JOBS:-4}" --target "${targets[@]}"
export ASAN_OPTIONS=abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
status=0
for h in "${harnesses[@]}"; do
  echo "== $h (${seconds}s)"
  corpus=fuzz/corpus/$h
  work=$build/corpus/$h
  mkdir -p "$corpus" "$work"
  # New inputs collect in the build folder's working corpus, seeded from the
  # committed one; only failing inputs are written into the committed one.
  if ! "$build/fuzz/${h}_fuzz" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=4096 \
         -artifact_prefix="$corpus/" "$work" "$corpus"; then
    status=1
  fi
done
exit $status
