#!/usr/bin/env bash
# Builds Blotterwhimsey (installing what is missing) and starts it.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/deps.sh" run
cd "$root"
echo "Configuring (preset release, in build-run/)"
cmake --preset release >/dev/null
echo "Building"
cmake --build --preset release -j"${JOBS:-$(nproc)}"
exec "$root/build-run/app/blotterwhimsey" "$@"
