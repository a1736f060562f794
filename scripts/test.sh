#!/usr/bin/env bash
# Sets up the machine, builds everything and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."
# --asan / --tsan: the suite under sanitizers, in their own build folders.
case "${1:-}" in --asan|--tsan) exec bash scripts/sanitize.sh "$@" ;; esac
bash scripts/setup.sh
bash scripts/build.sh
ctest --test-dir "${BUILD_DIR:-build}" --output-on-failure -j "${JOBS:-2}" "$@"
