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
wine=""
for w in wine64 /usr/lib/wine/wine64 wine; do
  if command -v "$w" >/dev/null 2>&1; then wine="$w"; break; fi
done
if [ -z "$wine" ]; then
  echo "wine-run: no wine64 found (apt-get install wine64)" >&2
  exit 127
fi
# A new prefix is set up once, by one caller, even when CTest starts several programs at once.
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  (
    flock 9
    if [ ! -f "$WINEPREFIX/system.reg" ]; then "$wine" wineboot -i >/dev/null 2>&1 || true; fi
  ) 9>"$WINEPREFIX/.beadrun-init.lock"
fi
exec "$wine" "$@"
