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
sleep 0.3
for key in b c e b e c b c; do
  xdotool windowfocus --sync "$window" key "$key"
  sleep 0.15
done
xdotool windowfocus --sync "$window" key D
sleep 0.3
mkdir -p "$root/docs"
import -window "$window" "$root/docs/screenshot.png"
xdotool windowfocus --sync "$window" key Q
wait "$program"
echo "wrote docs/screenshot.png"
