#!/usr/bin/env bash
# Runs a Windows program under 64-bit Wine, quietly and without a display unless DISPLAY is set.
# The Wine prefix is $WINEPREFIX when set (scripts/build-windows.sh --test makes a fresh one in a
# temporary folder); otherwise one kept beside this script's caller in $TMPDIR.
set -euo pipefail
if [ -z "${WINEPREFIX:-}" ]; then
  export WINEPREFIX="${TMPDIR:-/tmp}/beadrun-wine-$(id -u)"
fi
mkdir -p "$WINEPREFIX"
export WINEDEBUG="${WINEDEBUG:--all}"
# No desktop integration or Mono/Gecko installers in a test prefix.
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml,winemenubuilder.exe=}"
for w in wine64 /usr/lib/wine/wine64 wine; do
  if command -v "$w" >/dev/null 2>&1; then exec "$w" "$@"; fi
done
echo "wine-run: no wine64 found (apt-get install wine64)" >&2
exit 127
