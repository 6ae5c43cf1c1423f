#!/usr/bin/env bash
# Builds and runs every test (installing what is missing), with a private Xvfb for the
# tests that use a real window:
#   1. the normal build: every test, the Valgrind session among them;
#   2. the portable fallbacks of the drawing core (BW_PORTABLE): its tests, the shapes'
#      tests and the drawing fuzz corpora;
#   3. AddressSanitizer + UndefinedBehaviorSanitizer (leak check on): every test;
#   4. ThreadSanitizer: the tests that run with the window thread live;
#   5. libFuzzer (clang): each fuzz target for FUZZ_SECONDS (default 30) seconds.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/deps.sh" run test
jobs="$(nproc)"
fuzz_seconds="${FUZZ_SECONDS:-30}"

# A display of our own, so that window tests never touch the user's desktop.
. "$root/scripts/xvfb.sh"

# ctest, keeping count of the tests that passed.
passed=0
run_ctest() {
  local log
  log="$(mktemp)"
  ctest "$@" 2>&1 | tee "$log"
  local n
  n=$(sed -n 's/.*tests passed, 0 tests failed out of \([0-9]*\).*/\1/p' "$log" | tail -1)
  rm -f "$log"
  passed=$((passed + ${n:-0}))
}

build() { # dir, extra cmake args...
  local dir="$1"; shift
  cmake -S "$root" -B "$dir" "$@" >/dev/null
  cmake --build "$dir" -j"$jobs"
}

build "$root/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo
run_ctest --test-dir "$root/build" --output-on-failure -j"$jobs"

# What a compiler without 128-bit integers, GCC attributes or SIMD builds.
cmake -S "$root" -B "$root/build-portable" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBW_PORTABLE=ON >/dev/null
cmake --build "$root/build-portable" -j"$jobs" --target raster_test convert_test shapes_test fuzz_raster fuzz_commands
run_ctest --test-dir "$root/build-portable" --output-on-failure -j"$jobs" \
      -R '^(Raster|Ellipse|Compat|Convert|Text\.|Shape|RandomValues|fuzz_corpus_(raster|commands))'

build "$root/build-asan" -DCMAKE_BUILD_TYPE=Debug -DBW_SANITIZE=ON
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0"
export LSAN_OPTIONS="suppressions=$root/tests/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
run_ctest --test-dir "$root/build-asan" --output-on-failure -j"$jobs"

build "$root/build-tsan" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBW_TSAN=ON
TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1" \
  run_ctest --test-dir "$root/build-tsan" --output-on-failure -j"$jobs" \
        -R '^(Window|Shell|Shapes|KeyCodes|fuzz_corpus_commands)'

CC=clang CXX=clang++ build "$root/build-fuzz" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBW_FUZZ=ON -DBW_TESTS=OFF
work="$(mktemp -d)"
pids=()
for target in list raster commands console; do
  mkdir -p "$work/$target"
  cp "$root/fuzz/corpus/$target/"* "$work/$target/"
  (cd "$work" && "$root/build-fuzz/fuzz/fuzz_$target" -max_total_time="$fuzz_seconds" \
      -max_len=512 -print_final_stats=1 "$work/$target" >"$work/$target.log" 2>&1) &
  pids+=($!)
done
failed=0
for i in "${!pids[@]}"; do
  target=$(echo list raster commands console | cut -d' ' -f$((i + 1)))
  if wait "${pids[$i]}"; then
    echo "fuzz_$target: $(grep -m1 number_of_executed_units "$work/$target.log" | awk '{print $2}') runs, no failure"
    passed=$((passed + 1))
  else
    echo "fuzz_$target FAILED:"; tail -40 "$work/$target.log"; failed=1
  fi
done
rm -rf "$work"
[ "$failed" -eq 0 ]
echo "All test runs passed."
echo "tests: $passed passed, 0 failed"
