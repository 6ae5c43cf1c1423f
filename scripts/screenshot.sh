#!/usr/bin/env bash
# Makes docs/screenshot.png: the program in a private Xvfb after a few commands.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/deps.sh" run screenshot
cmake -S "$root" -B "$root/build-run" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF >/dev/null
cmake --build "$root/build-run" -j"$(nproc)" >/dev/null
. "$root/scripts/xvfb.sh"
"$root/build-run/app/blotterwhimsey" &
program=$!
window=""
for _ in $(seq 100); do
  window=$(xdotool search --name '^Blotterwhimsey$' 2>/dev/null | head -1) && [ -n "$window" ] && break
  sleep 0.05
done
. "$root/scripts/shoot.sh"
shoot "$window" "$root/docs/screenshot.png"
wait "$program"
echo "wrote docs/screenshot.png"
