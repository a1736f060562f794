#!/usr/bin/env bash
# Sets up the machine, builds the plugin and shows what a host sees of it: identity and every
# parameter with its group, type, default, range and options, read through the plugin's exports.
# Then renders, through the same exports on a headless GL context, into $OUT_DIR (default
# build/demo): the contact sheet of all 64 border styles, one frame over the slices of the
# project's own four-screen example preset, and a looping animation over its building facade.
# When the real host files lie beside the repository (../shared/fixtures), one frame over a real
# Arena preset follows.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/build.sh
build_dir="${BUILD_DIR:-build}"
out_dir="${OUT_DIR:-$build_dir/demo}"
"$build_dir/fxhost-info" "$build_dir/Beadrun.so"

mkdir -p "$out_dir"
render="$build_dir/beadrun-render"
"$render" --gallery --size 128x72 --out "$out_dir/gallery.png"
"$render" --preset examples/presets/four-screen-stage.xml --size 960x540 --set "Border=Marquee Bulbs" \
  --out "$out_dir/stage.png"
"$render" --preset examples/presets/building-facade.xml --size 480x270 --frames 40 --fps 20 --bpm 120 \
  --set "Join Borders=1" --set "Corner Radius=10" --set "BPM Sync=1 Beat" --set "Border=Dash Dot" \
  --out "$out_dir/facade.gif"
real="../shared/fixtures/advanced-output/arena7_13_4screens_polygons_disabled.xml"
if [[ -f "$real" ]]; then
  "$render" --preset "$real" --size 960x540 --set "Border=Marquee Bulbs" --out "$out_dir/preset.png"
fi
echo
echo "Rendered into $out_dir:"
ls -1 "$out_dir"
