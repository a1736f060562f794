#!/usr/bin/env bash
# Sets up the machine, builds the plugin and shows what a host sees of it: identity and every
# parameter with its group, type, default, range and options, read through the plugin's exports.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/build.sh
build_dir="${BUILD_DIR:-build}"
"$build_dir/fxhost-info" "$build_dir/Beadrun.so"
