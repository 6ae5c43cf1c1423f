#!/usr/bin/env bash
# Builds Blotterwhimsey (installing what is missing) and starts it in the caller's working
# directory, where F12 saves its pictures.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/deps.sh" run
echo "Configuring (preset release, in build-run/)"
# CMake finds the presets in the source directory, so it runs there; the program does not.
(cd "$root" && cmake --preset release >/dev/null)
echo "Building"
(cd "$root" && cmake --build --preset release -j"${JOBS:-$(nproc)}")
exec "$root/build-run/app/blotterwhimsey" "$@"
