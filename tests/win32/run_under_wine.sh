#!/usr/bin/env bash
# Runs Windows test programs under Wine with a private prefix and a display of
# their own:  run_under_wine.sh PREFIX_DIR PROGRAM.exe [PROGRAM.exe ...]
# Exit code 0 when every program passed, 77 when Wine or Xvfb is missing (the
# test is then reported as skipped), otherwise 1.
set -uo pipefail
prefix=$(realpath -m "$1"); shift

wine=""
for w in wine64 /usr/lib/wine/wine64 wine; do
  if command -v "$w" >/dev/null 2>&1; then wine=$(command -v "$w"); break; fi
done
if [ -z "$wine" ]; then echo "SKIP: Wine is not installed (scripts/setup.sh installs wine64)"; exit 77; fi
if ! command -v Xvfb >/dev/null 2>&1; then echo "SKIP: Xvfb is not installed"; exit 77; fi
wineserver=$(dirname "$wine")/wineserver
command -v "$wineserver" >/dev/null 2>&1 || wineserver=wineserver

export WINEPREFIX=$prefix WINEARCH=win64 WINEDEBUG=-all
# No Mono or Gecko installers, no "configuration updated" windows.
export WINEDLLOVERRIDES="mscoree,mshtml,winemenubuilder.exe="
mkdir -p "$WINEPREFIX"

# A display of our own: Xvfb picks a free number and writes it to the pipe.
exec {dfd}<> <(:)
Xvfb -displayfd "$dfd" -screen 0 1920x1200x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
read -r -t 20 -u "$dfd" display || { echo "Xvfb did not start"; kill "$xvfb" 2>/dev/null; exit 1; }
export DISPLAY=:$display
cleanup() { "$wineserver" -k >/dev/null 2>&1; kill "$xvfb" 2>/dev/null; wait "$xvfb" 2>/dev/null; }
trap cleanup EXIT

status=0
for program in "$@"; do
  echo "== $(basename "$program")"
  "$wine" "$program" || status=1
done
exit $status
