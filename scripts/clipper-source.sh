#!/usr/bin/env bash
# Makes sure Clipper's source from Debian's source package libpolyclipping is unpacked below
# DEST (default: deps/ in the repository, not tracked) and prints the absolute path of its
# clipper.cpp. The plugin compiles that file in, on Linux as on Windows, so that it needs no
# libpolyclipping at run time. A deb-src line for this suite is added when apt has none.
#   bash scripts/clipper-source.sh [DEST]
set -euo pipefail
cd "$(dirname "$0")/.."
dest="${1:-deps}"

found() { find "$dest" -path '*/cpp/clipper.cpp' 2>/dev/null | head -n 1 || true; }

clipper_cpp="$(found)"
if [ -z "$clipper_cpp" ]; then
  sudo=""
  if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
  suite="$(. /etc/os-release && echo "$VERSION_CODENAME")"
  if ! apt-get indextargets --format '$(CREATED_BY) $(CODENAME)' 2>/dev/null | grep -q "^Sources $suite\$"; then
    echo "clipper-source: adding deb-src for $suite" >&2
    printf 'Types: deb-src\nURIs: http://deb.debian.org/debian\nSuites: %s\nComponents: main\nSigned-By: /usr/share/keyrings/debian-archive-keyring.gpg\n' \
      "$suite" | $sudo tee /etc/apt/sources.list.d/beadrun-deb-src.sources >/dev/null
    $sudo apt-get update -qq
  fi
  mkdir -p "$dest"
  # apt-get source unpacks with dpkg-source (package dpkg-dev) and applies Debian's patches.
  (cd "$dest" && apt-get source -qq libpolyclipping >/dev/null 2>&1) || {
    echo "clipper-source: apt-get source libpolyclipping failed" >&2; exit 1; }
  clipper_cpp="$(found)"
  if [ -z "$clipper_cpp" ]; then
    echo "clipper-source: no cpp/clipper.cpp in the unpacked source below $dest" >&2; exit 1
  fi
fi
echo "$(cd "$(dirname "$clipper_cpp")" && pwd)/clipper.cpp"
