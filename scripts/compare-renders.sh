#!/usr/bin/env bash
# Renders the same set of pictures with the plugin built at two commits and compares them pixel by
# pixel, so that a change meant to leave the picture alone can show that it does.
#
#   scripts/compare-renders.sh [--max-channel N] [--max-percent P] BASE [HEAD]
#
# BASE (and HEAD when given) is any commit name; each is checked out as a detached git worktree in
# $BUILD_DIR/compare/src-SHA (kept and reused) and only its plugin is built there. Without HEAD the
# other side is the working tree as it is, built in $BUILD_DIR (default build). Both plugins are
# driven by the working tree's beadrun-render, so only the plugin differs. The renders go to
# $BUILD_DIR/compare/base and $BUILD_DIR/compare/head; beadrun-compare prints, per picture, the
# pixels that differ and the largest channel difference, and the script exits non-zero past the
# tolerance (default: no channel off by more than 1/255, at most 0.01 % of pixels off at all).
# CMAKE_EXTRA_ARGS (e.g. the ccache launcher) is passed to every configure. Remove the worktrees
# with `git worktree remove` or by deleting the folder and `git worktree prune`.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
build_dir="${BUILD_DIR:-build}"
case "$build_dir" in /*) ;; *) build_dir="$root/$build_dir" ;; esac
fixtures="${FIXTURES_DIR:-$root/../shared/fixtures}/advanced-output"

tolerance=()
refs=()
while [ $# -gt 0 ]; do
  case "$1" in
    --max-channel|--max-percent) tolerance+=("$1" "$2"); shift 2 ;;
    -h|--help) sed -n '2,16p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    -*) echo "compare-renders: unknown option $1" >&2; exit 2 ;;
    *) refs+=("$1"); shift ;;
  esac
done
if [ ${#refs[@]} -lt 1 ] || [ ${#refs[@]} -gt 2 ]; then
  echo "usage: scripts/compare-renders.sh [--max-channel N] [--max-percent P] BASE [HEAD]" >&2
  exit 2
fi
if [ ! -d "$fixtures" ]; then
  echo "compare-renders: no fixtures at $fixtures (FIXTURES_DIR names the folder holding advanced-output/)" >&2
  exit 2
fi

# The working tree's build: the renderer, the comparator and, without HEAD, the plugin.
BUILD_DIR="$build_dir" bash scripts/build.sh --target Beadrun beadrun-render beadrun-compare >/dev/null
renderer="$build_dir/beadrun-render"

# Builds the plugin at a commit in its own worktree and prints the path of the plugin file.
plugin_at() {
  local sha src
  sha=$(git rev-parse --verify "$1^{commit}")
  src="$build_dir/compare/src-$sha"
  if [ ! -d "$src" ]; then
    git worktree add --detach "$src" "$sha" >/dev/null 2>&1 || {
      git worktree prune
      git worktree add --detach "$src" "$sha" >/dev/null
    }
  fi
  echo "compare-renders: building the plugin at ${sha:0:12}" >&2
  # The worktree lies inside the build folder, away from the fixtures beside the project: told where
  # they are, a benchmark built in it later (for a before and after) finds them too.
  (cd "$src" && BUILD_DIR=build CMAKE_EXTRA_ARGS="${CMAKE_EXTRA_ARGS:-} -DBEADRUN_SHARED_DIR=$(dirname "$(dirname "$fixtures")")" \
    bash scripts/build.sh --target Beadrun >/dev/null)
  echo "$src/build/Beadrun.so"
}

base_plugin=$(plugin_at "${refs[0]}")
if [ ${#refs[@]} -eq 2 ]; then
  head_plugin=$(plugin_at "${refs[1]}")
  head_label=$(git rev-parse --short=12 "${refs[1]}^{commit}")
else
  head_plugin="$build_dir/Beadrun.so"
  head_label="working tree"
fi

# A joined lattice: touching bars around 16 x 10 windows of 48 px, one unit with 160 holes.
write_lattice() {
  local cols=16 rows=10 pitch=48 bar=8 x0=100 y0=100 w h i
  w=$((cols * pitch + bar)); h=$((rows * pitch + bar))
  rect() {
    printf '<Slice><Params name="Common"><Param name="Name" T="STRING" value="Bar"/><Param name="Enabled" T="BOOL" value="1"/></Params>'
    printf '<InputRect><v x="%d" y="%d"/><v x="%d" y="%d"/><v x="%d" y="%d"/><v x="%d" y="%d"/></InputRect></Slice>\n' \
      "$1" "$2" $(($1 + $3)) "$2" $(($1 + $3)) $(($2 + $4)) "$1" $(($2 + $4))
  }
  {
    echo '<?xml version="1.0" encoding="utf-8"?>'
    echo '<ScreenSetup name="ScreenSetup"><CurrentCompositionTextureSize width="1920" height="1080"/><screens><Screen name="S"><layers>'
    for ((i = 0; i <= rows; i++)); do rect $x0 $((y0 + i * pitch)) $w $bar; done
    for ((i = 0; i <= cols; i++)); do rect $((x0 + i * pitch)) $y0 $bar $h; done
    echo '</layers></Screen></screens></ScreenSetup>'
  } >"$1"
}

# The set. Every picture is one frame of a fresh instance (the plugin's own clock then reads 0), the
# last of 80 still frames, or two frames whose second sits at a fixed bar phase under "BPM Sync";
# "Color Speed" 0 holds the colour drift, the one thing that follows the plugin's wall clock in
# every style.
render_set() {
  local plugin=$1 out=$2 i
  rm -rf "$out"
  mkdir -p "$out"
  write_lattice "$out/lattice.xml"
  r() {
    local name=$1
    shift
    "$renderer" --plugin "$plugin" --out "$out/$name.png" "$@" 2>"$out/$name.log" || {
      echo "compare-renders: $name failed with $plugin:" >&2
      cat "$out/$name.log" >&2
      return 1
    }
  }
  # Over transparent black, where a faint glow shows as much as it can; one picture keeps the copy.
  local still=(--set "Color Speed=0" --set "Speed=0" --set "Frame Only=1")
  r styles-defaults --gallery
  r styles-glow-0 --gallery --set "Glow=0"
  r styles-wide-glow --gallery --size 240x135 --set "Size=14" --set "Spacing=44" --set "Line Gap=9" \
    --set "Inset=5" --set "Glow=1.5" --set "Glow Size=20" --set "Colour=Sunset" --set "Corners=Gap" \
    --set "Fit=Whole Loop" --set "Corner Radius=24"
  r grid-8x8-radius-10 --size 1280x720 "${still[@]}" --set "Slices=Grid" --set "Grid Columns=8" \
    --set "Grid Rows=8" --set "Grid Gap=12" --set "Corner Radius=10"
  r preset-tall-led --size 1920x1080 "${still[@]}" --preset "$fixtures/arena7_17_tall4000x8800_led_slices.xml"
  r preset-4screens --size 960x540 --set "Color Speed=0" --set "Speed=0" --set "Border=Marquee Bulbs" \
    --preset "$fixtures/arena7_13_4screens_polygons_disabled.xml"
  r joined-lattice --size 1920x1080 "${still[@]}" --preset "$out/lattice.xml" --set "Join Borders=1" \
    --set "Corner Radius=6"
  r joined-lattice-film-strip --size 960x540 "${still[@]}" --preset "$out/lattice.xml" --set "Join Borders=1" \
    --set "Border=Film Strip" --set "Glow=1.5" --set "Glow Size=24"
  # After the look and the layout have held: the specialised program, and the band quads clipped
  # over the frames after a layout (the joined lattice takes about 60 frames); only the last frame
  # is written.
  local settled=(--frames 80 --fps 60)
  r grid-8x8-radius-10-settled --size 960x540 "${still[@]}" "${settled[@]}" --set "Slices=Grid" \
    --set "Grid Columns=8" --set "Grid Rows=8" --set "Grid Gap=12" --set "Corner Radius=10"
  r preset-tall-led-settled --size 960x540 "${still[@]}" "${settled[@]}" \
    --preset "$fixtures/arena7_17_tall4000x8800_led_slices.xml"
  r joined-lattice-settled --size 960x540 "${still[@]}" "${settled[@]}" --preset "$out/lattice.xml" \
    --set "Join Borders=1" --set "Corner Radius=6"
  # Knobs at their ends (bench/worst_case_bench.cpp's sweep, smaller): bands that reach over many
  # grid cells, three-row styles pushed inwards, the finest spacing, the largest radius.
  local examples="$root/examples/presets" small=(--size 640x360 "${still[@]}")
  local grid=(--set "Slices=Grid")
  r sweep-64x64-glow-60 "${small[@]}" "${grid[@]}" --set "Grid Columns=64" --set "Grid Rows=64" --set "Glow Size=60"
  r sweep-64x64-gap-12-size-80 "${small[@]}" "${grid[@]}" --set "Grid Columns=64" --set "Grid Rows=64" \
    --set "Grid Gap=12" --set "Size=80"
  r sweep-16x16-glow-60-size-80-spacing-4 "${small[@]}" "${grid[@]}" --set "Grid Columns=16" --set "Grid Rows=16" \
    --set "Glow Size=60" --set "Size=80" --set "Spacing=4" --set "Glow=3"
  r sweep-8x8-radius-300-glow-60 "${small[@]}" "${grid[@]}" --set "Grid Columns=8" --set "Grid Rows=8" \
    --set "Corner Radius=300" --set "Glow Size=60"
  r sweep-4x4-gap-12-glow-60 "${small[@]}" "${grid[@]}" --set "Grid Columns=4" --set "Grid Rows=4" \
    --set "Grid Gap=12" --set "Glow Size=60"
  r sweep-8x8-triple-dash-inset-300 "${small[@]}" "${grid[@]}" --set "Grid Columns=8" --set "Grid Rows=8" \
    --set "Border=Triple Dash" --set "Inset=300" --set "Line Gap=80"
  r sweep-full-triple-dash-size-80 --size 960x540 "${still[@]}" --set "Slices=Full Frame" --set "Border=Triple Dash" \
    --set "Size=80" --set "Line Gap=80" --set "Glow Size=60" --set "Glow=3"
  r sweep-full-triple-dots-inset-300 "${small[@]}" --set "Slices=Full Frame" --set "Border=Triple Dots" \
    --set "Inset=300" --set "Line Gap=80"
  r sweep-full-radius-300-glow-60 "${small[@]}" --set "Slices=Full Frame" --set "Corner Radius=300" --set "Glow Size=60"
  r sweep-four-screen-glow-60 "${small[@]}" --preset "$examples/four-screen-stage.xml" --set "Glow Size=60" --set "Size=80"
  r sweep-facade-joined-radius-40 "${small[@]}" --preset "$examples/building-facade.xml" --set "Join Borders=1" \
    --set "Corner Radius=40" --set "Glow Size=60" --set "Size=40"
  r sweep-tall-led-glow-60 "${small[@]}" --preset "$fixtures/arena7_17_tall4000x8800_led_slices.xml" --set "Glow Size=60"
  r sweep-16x16-spacing-4-settled "${small[@]}" "${settled[@]}" "${grid[@]}" --set "Grid Columns=16" \
    --set "Grid Rows=16" --set "Spacing=4"
  for i in $(seq 0 11); do
    r "$(printf 'palette-%02d' "$i")" --size 640x360 "${still[@]}" --set "Slices=Grid" --set "Grid Columns=3" \
      --set "Grid Rows=2" --set "Grid Gap=10" --set "Colour=$i" --set "Color Spread=1.7"
  done
  for i in $(seq 0 7); do
    r "animation-$i" --size 640x360 --frames 2 --fps 1 --bpm 100 --set "Color Speed=0" --set "Frame Only=1" --set "BPM Sync=3" \
      --set "Animation=$i" --set "Slices=Grid" --set "Grid Columns=2" --set "Grid Rows=2" --set "Grid Gap=10"
  done
  rm -f "$out"/*.log
}

echo "compare-renders: base ${refs[0]} ($base_plugin), head $head_label ($head_plugin)" >&2
render_set "$base_plugin" "$build_dir/compare/base"
render_set "$head_plugin" "$build_dir/compare/head"
"$build_dir/beadrun-compare" "${tolerance[@]}" "$build_dir/compare/base" "$build_dir/compare/head"
