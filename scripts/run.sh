#!/usr/bin/env bash
# Builds Blotterwhimsey (installing what is missing) and starts it.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/deps.sh" run
cmake -S "$root" -B "$root/build-run" -DCMAKE_BUILD_TYPE=Release -DBW_TESTS=OFF >/dev/null
cmake --build "$root/build-run" -j"$(nproc)" >/dev/null
exec "$root/build-run/app/blotterwhimsey" "$@"
