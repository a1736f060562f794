#!/usr/bin/env bash
# Sets up the machine, builds the plugin and shows what a host sees of it.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/build.sh
build_dir="${BUILD_DIR:-build}"
if [ -x "$build_dir/fxhost-info" ]; then
  "$build_dir/fxhost-info" "$build_dir/Beadrun.so"
else
  echo "built: $(ls "$build_dir"/Beadrun.* 2>/dev/null || echo 'no plugin yet')"
fi
