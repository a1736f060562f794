#!/usr/bin/env bash
# Makes the release packages into $DIST_DIR (default dist), named with the version set in
# CMakeLists.txt (project(Beadrun VERSION x.y.z)):
#   Beadrun-VERSION-windows-x64.zip      Beadrun.dll, the user guide as HTML with its pictures,
#                                        the example presets
#   Beadrun-VERSION-linux-x86_64.tar.gz  Beadrun.so, the tools (fxhost-info, beadrun-render,
#                                        beadrun-inspect), the guide and the example presets
# Each unpacks into a folder of the package's name.
#   bash scripts/package.sh                  set up, build both (Linux, Windows cross build), pack
#   bash scripts/package.sh --no-build       pack what $BUILD_DIR (default build) and
#                                            $WINDOWS_BUILD_DIR (default build-windows) hold
#   --linux-only, --windows-only             one of the two packages
set -euo pipefail
cd "$(dirname "$0")/.."
root="$(pwd)"
build=1
linux=1
windows=1
for a in "$@"; do
  case "$a" in
    --no-build) build=0 ;;
    --linux-only) windows=0 ;;
    --windows-only) linux=0 ;;
    *) echo "package: unknown option $a" >&2; exit 2 ;;
  esac
done
build_dir="${BUILD_DIR:-build}"
windows_dir="${WINDOWS_BUILD_DIR:-build-windows}"
dist="${DIST_DIR:-dist}"

version="$(sed -n 's/^project(Beadrun VERSION \([0-9][0-9.]*\).*/\1/p' CMakeLists.txt)"
if [ -z "$version" ]; then
  echo "package: no project(Beadrun VERSION ...) in CMakeLists.txt" >&2
  exit 1
fi

if [ "$build" = 1 ]; then
  bash scripts/setup.sh zip python3-markdown
  if [ "$linux" = 1 ]; then bash scripts/build.sh --target Beadrun fxhost-info beadrun-render beadrun-inspect; fi
  if [ "$windows" = 1 ]; then BUILD_DIR="$windows_dir" bash scripts/build-windows.sh --target Beadrun; fi
fi

need() {
  if [ ! -f "$1" ]; then
    echo "package: $1 is missing (build it first, or run without --no-build)" >&2
    exit 1
  fi
}

stage="$(mktemp -d "${TMPDIR:-/tmp}/beadrun-package.XXXXXX")"
trap 'rm -rf "$stage"' EXIT
mkdir -p "$dist"
dist="$(cd "$dist" && pwd)"

# The guide as one HTML page beside its pictures, and the example presets.
add_docs() {
  local to="$1"
  mkdir -p "$to/images" "$to/presets"
  cp docs/images/* "$to/images/"
  cp examples/presets/*.xml "$to/presets/"
  {
    printf '<!DOCTYPE html>\n<html lang="en">\n<head>\n<meta charset="utf-8">\n'
    printf '<title>Zem FX Beadrun %s: user guide</title>\n' "$version"
    printf '<style>body{max-width:56em;margin:2em auto;padding:0 1em;font-family:sans-serif;line-height:1.45}'
    printf 'img{max-width:100%%}table{border-collapse:collapse}td,th{border:1px solid #bbb;padding:.3em .5em;vertical-align:top}'
    printf 'code,pre{background:#f2f2f2}pre{padding:.6em;overflow:auto}</style>\n</head>\n<body>\n'
    /usr/bin/python3 -m markdown -x tables -x fenced_code docs/user-guide.md
    printf '\n<p><small>Beadrun %s</small></p>\n</body>\n</html>\n' "$version"
  } > "$to/user-guide.html"
}

# Archives list their files in name order with no owner, so the same build packs the same bytes.
if [ "$windows" = 1 ]; then
  need "$windows_dir/Beadrun.dll"
  name="Beadrun-$version-windows-x64"
  mkdir -p "$stage/$name"
  cp "$windows_dir/Beadrun.dll" "$stage/$name/"
  add_docs "$stage/$name"
  rm -f "$dist/$name.zip"
  (cd "$stage" && find "$name" -type f | LC_ALL=C sort | zip -q -X "$dist/$name.zip" -@)
  echo "$dist/$name.zip"
fi

if [ "$linux" = 1 ]; then
  for f in Beadrun.so fxhost-info beadrun-render beadrun-inspect; do need "$build_dir/$f"; done
  name="Beadrun-$version-linux-x86_64"
  mkdir -p "$stage/$name"
  cp "$build_dir/Beadrun.so" "$build_dir/fxhost-info" "$build_dir/beadrun-render" "$build_dir/beadrun-inspect" \
    "$stage/$name/"
  add_docs "$stage/$name"
  tar -C "$stage" --sort=name --owner=0 --group=0 --numeric-owner --mtime="@${SOURCE_DATE_EPOCH:-0}" \
    -czf "$dist/$name.tar.gz" "$name"
  echo "$dist/$name.tar.gz"
fi
