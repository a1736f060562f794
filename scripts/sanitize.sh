#!/usr/bin/env bash
# The test suite under sanitizers, each in a build folder of its own (scripts/test.sh --asan and
# --tsan come here):
#   --asan  every test, with AddressSanitizer, LeakSanitizer and UndefinedBehaviorSanitizer
#           ($ASAN_BUILD_DIR, default build-asan)
#   --tsan  the tests that run threads, with ThreadSanitizer: preset store (several instances,
#           reader threads and slow reads included), value setters, text and display answers on
#           other threads, instances de-instantiated and the library de-initialised while host
#           threads call them, cell grid workers, frames with a host setting values from other
#           threads, the parked grid workers, the fault tests ($TSAN_BUILD_DIR, default build-tsan)
# Any report fails the test that made it, and so the run. Further arguments go to ctest.
# Suppressions (scripts/lsan.supp, scripts/tsan.supp) name third-party libraries only.
set -euo pipefail
cd "$(dirname "$0")/.."
mode="${1:-}"
shift || true
bash scripts/setup.sh

case "$mode" in
  --asan)
    export BUILD_DIR="${ASAN_BUILD_DIR:-build-asan}"
    export CMAKE_EXTRA_ARGS="-DBEADRUN_SANITIZE=address;undefined -DBEADRUN_BENCH=OFF"
    # intercept_tls_get_addr=0: the sanitizer runtime of gcc 12 (up to gcc 13 and LLVM 16) takes a
    # dynamic TLS block (Mesa's, in every GL test) for a glibc 2.19 header whenever its address
    # happens to fall 16 bytes into a page, reads a bogus range from it and crashes LeakSanitizer's
    # tracer at exit ("Tracer caught signal 11"). Without the interceptor LeakSanitizer does not
    # scan dynamic TLS, which can only add reports, never hide a leak.
    export ASAN_OPTIONS="detect_leaks=1:detect_stack_use_after_return=1:check_initialization_order=1:strict_init_order=1:intercept_tls_get_addr=0"
    export LSAN_OPTIONS="suppressions=$PWD/scripts/lsan.supp:print_suppressions=0"
    export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
    bash scripts/build.sh
    ctest --test-dir "$BUILD_DIR" --output-on-failure -j "${JOBS:-2}" "$@"
    ;;
  --tsan)
    export BUILD_DIR="${TSAN_BUILD_DIR:-build-tsan}"
    export CMAKE_EXTRA_ARGS="-DBEADRUN_SANITIZE=thread -DBEADRUN_BENCH=OFF"
    export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:suppressions=$PWD/scripts/tsan.supp"
    # Only the executables that hold threaded tests (and what they load) are built.
    # Every executable whose tests the pattern below selects must be among them: CTest asks each
    # for its list of tests before running it.
    wanted=(slices_tests store_unload_tests store_probe plugin_tests ffgl_lifetime_tests geometry_layout_tests
            fault_tests fault_gl_tests alloc_fault_tests Beadrun)
    bash scripts/build.sh --target help >/dev/null
    available=$(ninja -C "$BUILD_DIR" -t targets all | cut -d: -f1)
    targets=()
    for t in "${wanted[@]}"; do
      if grep -qx "$t" <<<"$available"; then targets+=("$t"); fi
    done
    bash scripts/build.sh --target "${targets[@]}"
    # The cases that read 48 MiB files run no threads of interest and take minutes under TSan's
    # instrumented copies; the ASan run covers them.
    ctest --test-dir "$BUILD_DIR" --output-on-failure -j "${JOBS:-2}" \
      -R '^(PresetStore|StoreUnload|ValueExchange|InstanceLifetime|GridUnit|GridShape|WorkerPool|Fault)' \
      -E '^FaultPresetFiles\.(ABrokenFileKeepsTheLastGoodSlices|AFileOfExactly48MiBIsStillRead)$' "$@"
    ;;
  *)
    echo "usage: $0 --asan|--tsan [ctest arguments]" >&2
    exit 2
    ;;
esac
