#!/usr/bin/env bash
# Sets up the machine, builds the plugin and shows what a host sees of it: identity and every
# parameter with its group, type, default, range and options, read through the plugin's exports.
# Then renders, through the same exports on a headless GL context, the contact sheet of all 64
# border styles and one frame over the slices of a real Advanced Output preset, into $OUT_DIR
# (default build/demo).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/build.sh
build_dir="${BUILD_DIR:-build}"
out_dir="${OUT_DIR:-$build_dir/demo}"
"$build_dir/fxhost-info" "$build_dir/Beadrun.so"

mkdir -p "$out_dir"
"$build_dir/beadrun-render" --gallery --size 128x72 --out "$out_dir/gallery.png"
preset="../shared/fixtures/advanced-output/arena7_13_4screens_polygons_disabled.xml"
if [[ -f "$preset" ]]; then
  "$build_dir/beadrun-render" --preset "$preset" --size 960x540 --set "Border=Marquee Bulbs" \
    --out "$out_dir/preset.png"
else
  echo "demo: $preset not found beside the repository; rendered the gallery only" >&2
fi
echo
echo "Rendered into $out_dir:"
ls -1 "$out_dir"
