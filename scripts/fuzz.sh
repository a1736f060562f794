#!/usr/bin/env bash
# libFuzzer targets, each built with ASan and UBSan in its own build folder.
#   scripts/fuzz.sh --list            the target names
#   scripts/fuzz.sh TARGET SECONDS    build TARGET and fuzz it for SECONDS; exits non-zero on a
#                                     crash, a leak, a timeout or a broken invariant
# The growing corpus stays in $FUZZ_BUILD_DIR/corpus/TARGET (seeded from the real host files and
# fuzz/seeds/TARGET); a failing input is saved in $FUZZ_BUILD_DIR/artifacts/TARGET/. Replay one
# input: $FUZZ_BUILD_DIR/fuzz/fuzz_TARGET FILE
set -euo pipefail
cd "$(dirname "$0")/.."

targets=(reader entities geometry dispatcher)
# Largest input per target, in bytes: the reader meets whole host files (the largest real one is
# under 200 KB); the others decode their inputs into structures, for which a few KB is plenty.
declare -A max_len=([reader]=262144 [entities]=256 [geometry]=16384 [dispatcher]=8192)
# Longest a single input may run, in seconds, before it counts as a hang (sanitized code on a
# loaded two-core machine; a real input takes milliseconds).
per_input_timeout=30

usage() { echo "usage: $0 --list | TARGET SECONDS" >&2; exit 2; }

if [ "${1:-}" = "--list" ]; then
  printf '%s\n' "${targets[@]}"
  exit 0
fi
[ $# -eq 2 ] || usage
target="$1"
seconds="$2"
[[ " ${targets[*]} " == *" $target "* ]] || { echo "fuzz: unknown target '$target'" >&2; usage; }
[[ "$seconds" =~ ^[0-9]+$ ]] || usage

bash scripts/setup.sh clang libclang-rt-14-dev

build_dir="${FUZZ_BUILD_DIR:-build-fuzz}"
CC=clang CXX=clang++ cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DBEADRUN_FUZZ=ON -DBEADRUN_TESTS=OFF -DBEADRUN_BENCH=OFF -DBEADRUN_HOST=OFF \
  -DBEADRUN_SANITIZE="address;undefined" -DCMAKE_C_FLAGS="-fsanitize=fuzzer-no-link" \
  -DCMAKE_CXX_FLAGS="-fsanitize=fuzzer-no-link" >/dev/null
cmake --build "$build_dir" -j "${JOBS:-2}" --target "fuzz_$target"

corpus="$build_dir/corpus/$target"
artifacts="$build_dir/artifacts/$target"
mkdir -p "$corpus" "$artifacts"
seed_dirs=()
fixtures="${BEADRUN_FIXTURES:-../shared/fixtures/advanced-output}"
[ -d "$fixtures" ] && seed_dirs+=("$fixtures")
[ -d "fuzz/seeds/$target" ] && seed_dirs+=("fuzz/seeds/$target")
args=(-max_total_time="$seconds" -timeout="$per_input_timeout" -rss_limit_mb=2048
      -max_len="${max_len[$target]}" -print_final_stats=1 -artifact_prefix="$artifacts/")
[ "$target" = reader ] && args+=(-dict=fuzz/advanced_output.dict)

log="$build_dir/fuzz-$target.log"
status=0
UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 ASAN_OPTIONS=detect_leaks=1 \
  "$build_dir/fuzz/fuzz_$target" "${args[@]}" "$corpus" "${seed_dirs[@]}" >"$log" 2>&1 || status=$?
grep -E '^(#[0-9]+ *DONE|==[0-9]+==|SUMMARY|stat::)|ERROR|invariant|Test unit written' "$log" || true
execs=$(grep -o 'stat::number_of_executed_units: [0-9]*' "$log" | tail -n1 | awk '{print $2}')
echo "fuzz: $target ${seconds}s exit=$status executions=${execs:-?} corpus=$(ls "$corpus" | wc -l) log=$log"
exit "$status"
