#!/usr/bin/env bash
# Installs what is missing, builds the Release program and starts it from its
# build folder (its configuration, "Memory" and "WorkDir" live beside it).
set -euo pipefail
cd "$(dirname "$0")"
source scripts/deps.sh
vrk_install_missing

build=build/release
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVRK_TESTS=OFF
cmake --build "$build" -j "$(nproc 2>/dev/null || echo 2)" --target vrk_mcp_server
cd "$build"
exec ./vrk_mcp_server "$@"
