#!/usr/bin/env bash
# Fuzzes one target for $FUZZ_SECONDS seconds (default 30; 0 skips), starting from its
# committed corpus. A crash input is kept in CRASH_DIR and its path printed.
# Usage: run_fuzzer.sh FUZZER COMMITTED_CORPUS WORK_CORPUS CRASH_DIR
# The sanitizers' options are set here, the same for a run by hand as for ctest's: leaks
# inside the X11, SDL, fontconfig and D-Bus libraries are suppressed (tests/lsan.supp).
set -uo pipefail
if [ $# -ne 4 ]; then
  echo "usage: run_fuzzer.sh FUZZER COMMITTED_CORPUS WORK_CORPUS CRASH_DIR" >&2
  exit 2
fi
fuzzer="$1" committed="$2" work="$3" crashes="$4"
here="$(cd "$(dirname "$0")" && pwd)"
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0"
export LSAN_OPTIONS="suppressions=$here/../tests/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
seconds="${FUZZ_SECONDS:-30}"
if ! [[ "$seconds" =~ ^[0-9]+$ ]]; then
  echo "FUZZ_SECONDS must be a whole number of seconds, not '$seconds'" >&2
  exit 2
fi
if [ "$seconds" -eq 0 ]; then
  echo "FUZZ_SECONDS=0: not fuzzing"
  exit 77
fi
mkdir -p "$work" "$crashes"
cp -n "$committed"/* "$work"/
log="$work.log"
marker="$work.start"
touch "$marker"
"$fuzzer" -max_total_time="$seconds" -max_len=512 -print_final_stats=1 \
  -artifact_prefix="$crashes/" "$work" >"$log" 2>&1
status=$?
kept="$(find "$crashes" -type f -newer "$marker")"
name="$(basename "$fuzzer")"
if [ "$status" -ne 0 ] || [ -n "$kept" ]; then
  tail -n 80 "$log"
  echo "$name FAILED (status $status); full output in $log; inputs kept:"
  for file in $kept; do echo "  $file"; done
  exit 1
fi
runs="$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n1)"
echo "$name: ${runs:-?} executions in $seconds s, no failure"
