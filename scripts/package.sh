#!/usr/bin/env bash
# Makes the release packages into $DIST_DIR (default dist), named with the version set in
# CMakeLists.txt (project(Beadrun VERSION x.y.z)):
#   Beadrun-VERSION-windows-x64.zip      Beadrun.dll, the user guide as HTML with its pictures,
#                                        the example presets
#   Beadrun-VERSION-linux-x86_64.tar.gz  Beadrun.so, the tools (fxhost-info, beadrun-render,
#                                        beadrun-inspect), the guide and the example presets
#   Beadrun-VERSION-symbols.tar.gz       the debug information of every packed binary
#                                        (Beadrun.so.debug, Beadrun.dll.debug, fxhost-info.debug, ...)
#   SHA256SUMS                           the checksums of the archives this run made
# Each archive unpacks into a folder of its own name. The binaries are packed stripped; each names
# its debug file in a debug link (.gnu_debuglink), so that a debugger, addr2line or a crash report
# reader finds it when it lies beside the binary.
# The same build packs the same bytes: archive entries in name order with fixed owners, modes and
# times ($SOURCE_DATE_EPOCH, else the time of the commit checked out).
#   bash scripts/package.sh                  set up, build both (Linux, Windows cross build), pack
#   bash scripts/package.sh --no-build       pack what $BUILD_DIR (default build) and
#                                            $WINDOWS_BUILD_DIR (default build-windows) hold
#   --linux-only, --windows-only             one of the two packages (and its symbols)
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
  bash scripts/setup.sh
  if [ "$linux" = 1 ]; then bash scripts/build.sh --target Beadrun fxhost-info beadrun-render beadrun-inspect; fi
  if [ "$windows" = 1 ]; then BUILD_DIR="$windows_dir" bash scripts/build-windows.sh --target Beadrun; fi
fi

need() {
  if [ ! -f "$1" ]; then
    echo "package: $1 is missing (build it first, or run without --no-build)" >&2
    exit 1
  fi
}

# The packed binaries' debug files, and the tools that split them off.
linux_objcopy=objcopy
windows_objcopy=x86_64-w64-mingw32-objcopy
for t in /usr/bin/python3 sha256sum gzip; do
  command -v "$t" >/dev/null || { echo "package: $t is missing (bash scripts/setup.sh)" >&2; exit 1; }
done
if [ "$linux" = 1 ]; then
  command -v "$linux_objcopy" >/dev/null || { echo "package: $linux_objcopy is missing (bash scripts/setup.sh)" >&2; exit 1; }
fi
if [ "$windows" = 1 ]; then
  command -v "$windows_objcopy" >/dev/null ||
    { echo "package: $windows_objcopy is missing (bash scripts/build-windows.sh installs it)" >&2; exit 1; }
fi

# Archive times: the commit's, so that two runs from one commit agree to the byte.
if [ -z "${SOURCE_DATE_EPOCH:-}" ]; then
  SOURCE_DATE_EPOCH="$(git -C "$root" log -1 --format=%ct 2>/dev/null || echo 0)"
fi
export SOURCE_DATE_EPOCH

stage="$(mktemp -d "${TMPDIR:-/tmp}/beadrun-package.XXXXXX")"
trap 'rm -rf "$stage"' EXIT
mkdir -p "$dist"
dist="$(cd "$dist" && pwd)"
symbols_name="Beadrun-$version-symbols"
symbols="$stage/$symbols_name"
mkdir -p "$symbols"
made=()

# strip OBJCOPY BINARY INTO_FOLDER: the binary without its debug information and symbol table into
# the folder, its debug information into the symbols folder as NAME.debug, linked by name and
# checksum from the stripped copy.
strip_into() {
  local objcopy="$1" binary="$2" to="$3"
  local name debug
  name="$(basename "$binary")"
  debug="$symbols/$name.debug"
  "$objcopy" --only-keep-debug "$binary" "$debug"
  chmod 644 "$debug"
  "$objcopy" --strip-all --add-gnu-debuglink="$debug" "$binary" "$to/$name"
}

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

# tar.gz of one staged folder: entries in name order, owner root, modes from the executable bit
# alone (not the umask), every time the fixed one, and gzip without a name or time of its own.
pack_tar() {
  local name="$1"
  tar -C "$stage" --sort=name --owner=0 --group=0 --numeric-owner --mode=u=rwX,go=rX \
    --mtime="@$SOURCE_DATE_EPOCH" --format=gnu -cf - "$name" | gzip -n -9 > "$dist/$name.tar.gz"
  made+=("$name.tar.gz")
  echo "$dist/$name.tar.gz"
}

# zip of one staged folder, written by Python's zipfile: entries in name order, each with the fixed
# time (zip cannot hold times before 1980; it has no time zone, so UTC is written) and mode.
pack_zip() {
  local name="$1"
  rm -f "$dist/$name.zip"
  (cd "$stage" && /usr/bin/python3 - "$name" "$dist/$name.zip" <<'PY'
import os, sys, time, zipfile
folder, out = sys.argv[1], sys.argv[2]
stamp = time.gmtime(max(int(os.environ["SOURCE_DATE_EPOCH"]), 315532800))[:6]
files = sorted(os.path.join(d, f) for d, _, fs in os.walk(folder) for f in fs)
with zipfile.ZipFile(out, "w") as z:
    for path in files:
        info = zipfile.ZipInfo(path, stamp)
        info.external_attr = (0o100755 if os.access(path, os.X_OK) else 0o100644) << 16
        info.compress_type = zipfile.ZIP_DEFLATED
        with open(path, "rb") as f:
            z.writestr(info, f.read(), compresslevel=9)
PY
  )
  made+=("$name.zip")
  echo "$dist/$name.zip"
}

if [ "$windows" = 1 ]; then
  need "$windows_dir/Beadrun.dll"
  name="Beadrun-$version-windows-x64"
  mkdir -p "$stage/$name"
  strip_into "$windows_objcopy" "$windows_dir/Beadrun.dll" "$stage/$name"
  add_docs "$stage/$name"
  pack_zip "$name"
fi

if [ "$linux" = 1 ]; then
  tools=(Beadrun.so fxhost-info beadrun-render beadrun-inspect)
  for f in "${tools[@]}"; do need "$build_dir/$f"; done
  name="Beadrun-$version-linux-x86_64"
  mkdir -p "$stage/$name"
  for f in "${tools[@]}"; do strip_into "$linux_objcopy" "$build_dir/$f" "$stage/$name"; done
  add_docs "$stage/$name"
  pack_tar "$name"
fi

pack_tar "$symbols_name"
(cd "$dist" && sha256sum "${made[@]}") > "$dist/SHA256SUMS"
echo "$dist/SHA256SUMS"
