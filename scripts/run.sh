#!/usr/bin/env bash
# Sets up, builds and starts the program against the local reference service.
# Without a display it runs the program under a virtual one (Xvfb) and saves a
# picture of its window to build/quorvel-window.png every few seconds.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/build.sh" dev
"$root/scripts/devserver.sh" start
export QUORVEL_BASE_URL=${QUORVEL_BASE_URL:-http://127.0.0.1:8787}
program="$root/build/dev/bin/quorvel"

if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
  exec "$program" "$@"
fi

shot="$root/build/quorvel-window.png"
echo "run: no display here, so the program runs under a virtual display (Xvfb)."
echo "run: a picture of its window is saved to $shot every 5 seconds; stop with Ctrl-C."
disp=:$((100 + RANDOM % 400))
Xvfb "$disp" -screen 0 1600x1000x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
trap 'kill $xvfb 2>/dev/null' EXIT
sleep 1
DISPLAY=$disp "$program" "$@" &
app=$!
while kill -0 "$app" 2>/dev/null; do
  sleep 5
  DISPLAY=$disp import -window root "$shot" 2>/dev/null || true
done
wait "$app"
