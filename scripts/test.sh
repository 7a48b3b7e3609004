#!/usr/bin/env bash
# Sets up, builds (release, warnings as errors) and runs every test.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/build.sh" ci
cd "$root"
ctest --preset ci
