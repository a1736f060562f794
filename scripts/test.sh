#!/usr/bin/env bash
# Sets up the machine, builds everything and runs every test.
# The Windows cross build and its tests under Wine run under CI and wherever the MinGW-w64 cross
# compiler is installed; BEADRUN_WINDOWS=1 forces them (installing the tool chain), =0 skips them.
# The sanitizer suites (--asan: every test under ASan + LSan + UBSan; --tsan: the threaded tests
# under TSan, scripts/sanitize.sh) follow under CI; BEADRUN_SANITIZERS=1 forces them, =0 skips
# them. Each builds in a folder of its own, so the first run takes a while.
set -euo pipefail
cd "$(dirname "$0")/.."
# --asan / --tsan: the suite under sanitizers, in their own build folders.
case "${1:-}" in --asan|--tsan) exec bash scripts/sanitize.sh "$@" ;; esac
bash scripts/setup.sh

windows="${BEADRUN_WINDOWS:-auto}"
if [ "$windows" = auto ]; then
  windows=0
  if [ "${CI:-}" = "true" ] || command -v x86_64-w64-mingw32-g++-posix >/dev/null 2>&1; then windows=1; fi
fi
windows_dir="${WINDOWS_BUILD_DIR:-${BUILD_DIR:-build}-windows}"
if [ "$windows" = 1 ]; then
  BUILD_DIR="$windows_dir" bash scripts/build-windows.sh
  # The Linux suite checks this DLL's export and import tables.
  export BEADRUN_WINDOWS_DLL="$(pwd)/$windows_dir/Beadrun.dll"
fi

bash scripts/build.sh
ctest --test-dir "${BUILD_DIR:-build}" --output-on-failure -j "${JOBS:-2}" "$@"

if [ "$windows" = 1 ]; then
  BUILD_DIR="$windows_dir" bash scripts/build-windows.sh --test
fi

sanitizers="${BEADRUN_SANITIZERS:-auto}"
if [ "$sanitizers" = auto ]; then
  sanitizers=0
  if [ "${CI:-}" = "true" ]; then sanitizers=1; fi
fi
if [ "$sanitizers" = 1 ]; then
  bash scripts/sanitize.sh --asan
  bash scripts/sanitize.sh --tsan
fi
