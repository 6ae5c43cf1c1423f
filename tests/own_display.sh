#!/usr/bin/env bash
# Runs a test program on a private X server of its own, so that tests of windows run side
# by side without meeting on one display: each program gets its own Xvfb from
# scripts/xvfb.sh (which picks a free display itself) and the server ends with it.
# Listing a suite's tests needs no display.
# Usage: own_display.sh PROGRAM ARGS...
set -u
xvfb_sh="$(dirname "$0")/../scripts/xvfb.sh"
for arg in "$@"; do
  [ "$arg" = "--gtest_list_tests" ] && exec "$@"
done
# xvfb.sh stops the server when this shell exits; a signal ends it the same way.
trap 'exit 143' TERM
trap 'exit 130' INT
. "$xvfb_sh" || { echo "own_display.sh: no X server for $1" >&2; exit 1; }
"$@"
