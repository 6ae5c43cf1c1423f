#!/usr/bin/env bash
# Builds and runs every test (installing what is missing): the normal build, then the
# AddressSanitizer + UndefinedBehaviorSanitizer build, with a private Xvfb for the
# tests that use a real window.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/deps.sh" run test
jobs="$(nproc)"

# A display of our own, so that window tests never touch the user's desktop.
. "$root/scripts/xvfb.sh"

build() { # dir, extra cmake args...
  local dir="$1"; shift
  cmake -S "$root" -B "$dir" "$@" >/dev/null
  cmake --build "$dir" -j"$jobs"
}

build "$root/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo
ctest --test-dir "$root/build" --output-on-failure -j"$jobs"

build "$root/build-asan" -DCMAKE_BUILD_TYPE=Debug -DBW_SANITIZE=ON
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0"
export LSAN_OPTIONS="suppressions=$root/tests/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
ctest --test-dir "$root/build-asan" --output-on-failure -j"$jobs"
