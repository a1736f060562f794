#!/usr/bin/env bash
# Configures and builds into $BUILD_DIR (default: build). Warnings are errors under CI.
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir="${BUILD_DIR:-build}"
werror=OFF
if [ "${CI:-}" = "true" ]; then werror=ON; fi
cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE="${BUILD_TYPE:-RelWithDebInfo}" \
  -DBEADRUN_WERROR="${BEADRUN_WERROR:-$werror}" ${CMAKE_EXTRA_ARGS:-} >/dev/null
cmake --build "$build_dir" -j "${JOBS:-2}" "$@"
