#!/usr/bin/env bash
# Builds and runs the performance benchmarks, then prints the figures of docs/performance.md as
# ratios against the reference measured in the same run. Results (JSON and text) go to
# $BUILD_DIR/bench-results. BENCH_ARGS are passed to every benchmark program
# (e.g. BENCH_ARGS=--benchmark_repetitions=3).
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir="${BUILD_DIR:-build}"
programs=(rebuild_bench animated_bench effect_frame_bench plugin_frame_bench show_bench geometry_bench layout_bench)
bash scripts/build.sh --target Beadrun "${programs[@]}"
out="$build_dir/bench-results"
mkdir -p "$out"
{
  date -u '+date: %Y-%m-%d %H:%M UTC'
  echo "machine: $(lscpu | sed -n 's/^Model name: *//p'), $(nproc) cores, load $(cut -d' ' -f1-3 /proc/loadavg)"
  echo "mesa: $(dpkg-query -W -f '${Version}' libgl1-mesa-dri 2>/dev/null || echo unknown)"
} | tee "$out/machine.txt"
for p in "${programs[@]}"; do
  # shellcheck disable=SC2086
  "$build_dir/bench/$p" --benchmark_out="$out/$p.json" --benchmark_out_format=json ${BENCH_ARGS:-} | tee "$out/$p.txt"
done
python3 scripts/bench_summary.py "$out"
