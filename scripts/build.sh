#!/usr/bin/env bash
# Installs what is missing and builds with the given preset (dev unless told).
#   scripts/build.sh [dev|ci]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
preset=${1:-dev}
"$root/scripts/setup.sh"
cd "$root"
cmake --preset "$preset" >/dev/null
cmake --build --preset "$preset"
