#!/usr/bin/env bash
# Installs every Debian package the build, the tests and the tools need, and unpacks Clipper's
# source (scripts/clipper-source.sh). Safe to run again: it asks apt only for what is missing.
# Extra tool chains (Windows cross build, fuzzing) are installed by the scripts that use them.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config git clang
  libgtest-dev libgmock-dev libbenchmark-dev
  libpolyclipping-dev dpkg-dev
  libgl-dev libegl-dev libopengl0 libgl1 libegl1 libegl-mesa0 libgl1-mesa-dri libgbm1
  libpng-dev libgif-dev libfreetype-dev fonts-dejavu-core
  glslang-tools
  locales
  unzip python3-markdown
)
packages+=("$@")

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -gt 0 ]; then
  sudo=""
  if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
  echo "setup: installing ${missing[*]}" >&2
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# Clipper's source, compiled into the plugin so that it needs no libpolyclipping at run time.
bash "$(dirname "$0")/clipper-source.sh" >/dev/null

# The number-reading tests run the reader under a locale with a comma decimal separator.
if ! locale -a 2>/dev/null | grep -qi '^de_DE\.utf-\?8$'; then
  sudo=""
  if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
  $sudo localedef -i de_DE -f UTF-8 de_DE.UTF-8
fi
