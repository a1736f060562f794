#!/usr/bin/env bash
# The worst-case sweep (bench/worst_case_bench.cpp): builds it, runs every scene (or those of
# BENCH_ARGS, e.g. --benchmark_filter='BM_WorstCase/(0|4)/'), writes the JSON to
# $BUILD_DIR/bench-results/worst_case_bench.json and prints the table of docs/performance.md.
#   bash scripts/worst-case.sh
#   python3 scripts/worst_case_table.py FILE.json [BEFORE.json]   the table again, or before and after
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir="${BUILD_DIR:-build}"
bash scripts/build.sh --target worst_case_bench
out="$build_dir/bench-results"
mkdir -p "$out"
# shellcheck disable=SC2086
"$build_dir/bench/worst_case_bench" --benchmark_out="$out/worst_case_bench.json" --benchmark_out_format=json \
  ${BENCH_ARGS:-} >/dev/null
python3 scripts/worst_case_table.py "$out/worst_case_bench.json"
