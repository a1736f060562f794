#!/usr/bin/env bash
# Cross-builds Beadrun.dll (and the Windows test programs) with MinGW-w64 into $BUILD_DIR (default
# build-windows). Installs what it needs: the cross compiler, Wine, and Clipper's source from
# Debian's source package libpolyclipping (scripts/clipper-source.sh).
#   bash scripts/build-windows.sh            build everything
#   bash scripts/build-windows.sh --test     build, then run the Windows tests under Wine
#   bash scripts/build-windows.sh --target Beadrun    (other arguments go to cmake --build)
set -euo pipefail
cd "$(dirname "$0")/.."
root="$(pwd)"
build_dir="${BUILD_DIR:-build-windows}"
run_tests=0
args=()
for a in "$@"; do
  if [ "$a" = "--test" ]; then run_tests=1; else args+=("$a"); fi
done

# Tool chain, Wine, a virtual X server for the WGL tests and the host's googletest sources.
bash scripts/setup.sh g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 wine64 xvfb xauth \
  googletest dpkg-dev

# Clipper source: Debian's own package, unpacked once below deps/ (not tracked), as for Linux.
clipper_cpp="$(bash scripts/clipper-source.sh)"

werror=OFF
if [ "${CI:-}" = "true" ]; then werror=ON; fi
cmake -S . -B "$build_dir" -G Ninja \
  -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" \
  -DCMAKE_BUILD_TYPE="${BUILD_TYPE:-RelWithDebInfo}" \
  -DBEADRUN_WERROR="${BEADRUN_WERROR:-$werror}" -DBEADRUN_BENCH=OFF \
  -DBEADRUN_CLIPPER_SOURCE="$clipper_cpp" ${CMAKE_EXTRA_ARGS:-} >/dev/null
cmake --build "$build_dir" -j "${JOBS:-2}" "${args[@]}"

if [ "$run_tests" = 1 ]; then
  # A fresh Wine prefix per run, in a temporary folder, and a virtual X server for the WGL tests.
  tmp="$(mktemp -d "${TMPDIR:-/tmp}/beadrun-wine.XXXXXX")"
  xvfb_pid=""
  wineserver="$(command -v wineserver64 || command -v wineserver || echo /usr/lib/wine/wineserver64)"
  cleanup() {
    if [ -n "$xvfb_pid" ]; then kill "$xvfb_pid" 2>/dev/null || true; fi
    WINEPREFIX="$tmp/prefix" "$wineserver" -k 2>/dev/null || true
    rm -rf "$tmp"
  }
  trap cleanup EXIT
  export WINEPREFIX="$tmp/prefix"
  # Wine links the user's Documents to $HOME: keep the real home out of the tests' reach.
  mkdir -p "$tmp/home"
  export HOME="$tmp/home"
  if [ -z "${DISPLAY:-}" ]; then
    for n in $(seq 90 120); do
      if [ ! -e "/tmp/.X$n-lock" ]; then
        Xvfb ":$n" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
        xvfb_pid=$!
        export DISPLAY=":$n"
        # Xvfb is ready once its socket exists; give it up to 10 s.
        for _ in $(seq 100); do
          [ -S "/tmp/.X11-unix/X$n" ] && break
          sleep 0.1
        done
        break
      fi
    done
  fi
  # Wine's own client-server link now and then breaks as a program starts ("wine client error:
  # ... Connection reset by peer"), before any of the test's code runs; only when that is what
  # failed do the failed tests get one more run.
  if ! ctest --test-dir "$build_dir" --output-on-failure -j "${JOBS:-2}" | tee "$tmp/ctest.log"; then
    grep -q "wine client error" "$tmp/ctest.log" || exit 1
    echo "build-windows: Wine's client-server link broke; running the failed tests once more" >&2
    ctest --test-dir "$build_dir" --output-on-failure --rerun-failed
  fi
fi
