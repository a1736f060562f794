#!/usr/bin/env bash
# Makes every picture of the user guide (docs/user-guide.md) and the README with beadrun-render,
# through the built plugin, from the project's own example presets.
#   bash scripts/docs-images.sh              into docs/images (builds the tools first)
#   bash scripts/docs-images.sh --fast DIR   every picture at a tiny size and two frames into DIR,
#                                            with the tools already built in $BUILD_DIR (for tests)
# Stills are PNG, motion is looping GIF. Sizes are kept small: the pictures are checked in.
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir="${BUILD_DIR:-build}"
fast=0
out=docs/images
if [ "${1:-}" = "--fast" ]; then
  fast=1
  out="${2:?--fast needs a folder}"
else
  bash scripts/build.sh --target Beadrun beadrun-render >/dev/null
fi
mkdir -p "$out"
render="$build_dir/beadrun-render"
presets=examples/presets

# size W H: a cell of W x H px, or a tiny one in fast mode. frames N: N frames, or 2 in fast mode.
size() { if [ "$fast" = 1 ]; then echo 32x18; else echo "${1}x${2}"; fi; }
frames() { if [ "$fast" = 1 ]; then echo 2; else echo "$1"; fi; }
r() { "$render" --quiet "$@"; }

# Still cells: no march, no colour drift, the border alone over the sheet's backdrop unless a
# picture is about the source.
still=(--set "Speed=0" --set "Color Speed=0" --set "Frame Only=1")
# Motion in step with the beat: 120 bpm, 2 s a loop (4 beats), so every synced animation repeats
# without a jump; the colour holds still so that the loop closes.
beat=(--bpm 120 --fps 15 --frames "$(frames 30)" --set "Color Speed=0")

# The 64 styles: the README's and the guide's gallery.
r --gallery --size "$(size 128 72)" --out "$out/gallery.png"

# A frame over the four-screen example, over the test card.
r --preset "$presets/four-screen-stage.xml" --size "$(size 960 540)" --set "Border=Marquee Bulbs" \
  --set "Color Speed=0" --out "$out/stage.png"

# The 12 palettes on the full frame.
r --sheet Colour --size "$(size 160 90)" "${still[@]}" --set "Slices=Full Frame" --set "Border=Dash" \
  --set "Size=10" --out "$out/palettes.png"

# Which slices: all, one screen, a range of positions, a name filter; the grid and the full frame.
r --preset "$presets/four-screen-stage.xml" --size "$(size 240 135)" "${still[@]}" --set "Border=Dots" \
  --set "Size=6" --set "Spacing=16" --set "Glow=0" --set "Grid Columns=4" --set "Grid Rows=2" --columns 3 \
  --cell "Screen=All" --cell "Screen=2" --cell "Slice From=2; Slice To=3" --cell "Name Filter=side, star" \
  --cell "Slices=Grid" --cell "Slices=Grid; Grid Gap=12" \
  --out "$out/slices.png"

# The largest grid, 64 x 64 cells, each with its own border down to the last row and column.
r --size "$(size 960 540)" --set "Speed=0" --set "Color Speed=0" --set "Slices=Grid" --set "Grid Columns=64" \
  --set "Grid Rows=64" --set "Border=Solid Line" --set "Size=1" --set "Inset=1" --set "Glow=0" \
  --set "Colour=Mono White" --set "Source Mix=0.35" --out "$out/grid-64.png"

# Fit: how the pattern meets at the corners of odd-sized grid cells.
r --sheet Fit --size "$(size 240 135)" "${still[@]}" --set "Slices=Grid" --set "Grid Columns=2" \
  --set "Grid Rows=1" --set "Grid Gap=14" --set "Border=Long Dash" --set "Spacing=26" --set "Size=6" \
  --set "Glow=0" --out "$out/fit.png"

# Fit on round polygons of many short sides: "Per Side" leaves the circle's sides, shorter than
# half a repeat, empty and the ellipse's ends too; "Whole Loop" closes both.
r --sheet Fit --preset "$presets/round-screens.xml" --size "$(size 320 180)" "${still[@]}" --set "Border=Dots" \
  --set "Size=5" --set "Spacing=18" --set "Glow=0" --out "$out/fit-round.png"

# Corners: a glyph on every corner, or a gap.
r --sheet Corners --size "$(size 240 135)" "${still[@]}" --set "Slices=Grid" --set "Grid Columns=2" \
  --set "Grid Rows=1" --set "Grid Gap=14" --set "Border=Diamonds" --set "Spacing=24" --set "Size=10" \
  --set "Glow=0" --out "$out/corners.png"

# Join Borders and Corner Radius over the building facade of touching windows.
r --preset "$presets/building-facade.xml" --size "$(size 320 180)" "${still[@]}" --set "Border=Dash" \
  --set "Size=4" --set "Spacing=12" --set "Glow=0.3" --columns 2 \
  --cell "Join Borders=0" --cell "Join Borders=1" --cell "Join Borders=0; Corner Radius=10" \
  --cell "Join Borders=1; Corner Radius=10" --out "$out/join.png"

# Size, Spacing, Inset and Line Gap, on a two-row style.
r --size "$(size 160 90)" "${still[@]}" --set "Slices=Full Frame" --set "Border=Double Dash" --set "Glow=0" \
  --columns 4 --cell "Size=4" --cell "Size=14" --cell "Spacing=14" --cell "Spacing=60" \
  --cell "Inset=0" --cell "Inset=20" --cell "Line Gap=0" --cell "Line Gap=20" --out "$out/shape.png"

# Glow, Brightness and the source: Frame Only, Source Mix, FX Opacity.
r --size "$(size 160 90)" --set "Slices=Full Frame" --set "Speed=0" --set "Color Speed=0" --set "Size=8" \
  --columns 4 --cell "Glow=0" --cell "Glow=2; Glow Size=24" --cell "Brightness=0.4" --cell "Brightness=2.5" \
  --cell "Frame Only=1" --cell "Source Mix=0.3" --cell "FX Opacity=0.3" --cell "Color Spread=4" \
  --out "$out/output.png"

# The 8 animations, in step with the beat ("1/2 Beat": one animation phase unit a beat).
r --sheet Animation --size "$(size 128 72)" "${beat[@]}" --set "Slices=Full Frame" --set "Border=Dots" \
  --set "Size=7" --set "Spacing=16" --set "Glow=0.3" --set "BPM Sync=1/2 Beat" --set "Frame Only=1" \
  --out "$out/animations.gif"

# BPM Sync: the march at each beat setting ("Off" follows "Speed" in periods a second).
r --sheet "BPM Sync" --size "$(size 128 72)" "${beat[@]}" --set "Slices=Full Frame" --set "Border=Arrows" \
  --set "Size=8" --set "Spacing=20" --set "Glow=0.3" --set "Speed=0.5" --set "Frame Only=1" --columns 3 \
  --out "$out/bpm-sync.gif"

# A whole preset in motion: the facade joined, one period a beat.
r --preset "$presets/building-facade.xml" --size "$(size 320 180)" "${beat[@]}" --set "Join Borders=1" \
  --set "Corner Radius=8" --set "BPM Sync=1 Beat" --set "Border=Dash Dot" --set "Size=5" --set "Spacing=18" \
  --out "$out/facade.gif"

if [ "$fast" = 0 ]; then
  du -ch "$out"/*.png "$out"/*.gif | tail -n 1
fi
