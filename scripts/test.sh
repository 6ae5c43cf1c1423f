#!/usr/bin/env bash
# Builds and runs every test (installing what is missing), each stage in a build tree of
# its own (the CMake presets), on a private X server for the tests that use a real window:
#   normal   preset default: every test, the Valgrind session among them
#   portable preset portable: the drawing core's portable fallbacks (BW_PORTABLE), its
#            tests, the shapes' tests and the drawing fuzz corpora
#   nox11    preset nox11: the SDL backend without X11 (BW_X11=OFF), the tests that need
#            no display
#   none     preset none: the template backend without a window system, the same
#   asan     AddressSanitizer + UndefinedBehaviorSanitizer, leak check on: every test
#   tsan     ThreadSanitizer: the tests that run more than one thread (the tsan presets)
#   fuzz     each libFuzzer target for FUZZ_SECONDS seconds (default 30; 0 skips it)
#   install  cmake --install into a temporary prefix: the installed files checked and
#            the end-to-end tests run on the installed program
#   package  the .deb from cpack, extracted into a temporary root: the same checks
#   windows  scripts/windows.sh: the MinGW-w64 build, its tests under Wine
#   web      scripts/web.sh: the WebAssembly build, its tests under Node and Chromium
#            (BW_CROSS=0 skips these two)
# Each stage builds only what it runs (its presets) and runs its tests in parallel; each
# test in a window has an X server of its own. The windows and web stages share no build
# tree, X server or Wine prefix with the others, so they run beside them, one after the
# other, from the start; their output is shown when they end. Each stage prints a
# header; the run ends with a table of the stages, whose counts come from ctest's JUnit
# reports and whose times are the wall-clock seconds of each stage's build and of its
# tests, and then the line "tests: N passed, M failed".
# JOBS sets the build and test parallelism (default: the processor count, at most 8).
# Usage: scripts/test.sh [--docs]   (--docs: write the table into docs/testing.md when
# every stage ran and passed)
set -uo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
update_docs=0
for arg in "$@"; do
  case "$arg" in
    --docs) update_docs=1 ;;
    *) echo "usage: scripts/test.sh [--docs]" >&2; exit 2 ;;
  esac
done

# One run at a time in a tree: a second one waits rather than sharing the build trees.
# flock holds the lock around a second start of this script, with the lock's file
# closed there (-o), so that no program under test holds it: one left running can
# never block the next run.
mkdir -p "$root/build"
lock="$root/build/.test-lock"
if [ "${BW_TEST_LOCKED:-}" != "$lock" ]; then
  if ! flock -n "$lock" true; then
    echo "test.sh: another test run is using this tree; waiting for it to end"
  fi
  BW_TEST_LOCKED="$lock" exec flock -o "$lock" bash "$0" "$@"
fi
unset BW_TEST_LOCKED

# The Windows and web stages' packages too, before those stages start beside the others,
# so that no package is installed while a test runs.
cross_groups=()
[ "${BW_CROSS:-1}" = 0 ] || cross_groups=(windows web)
"$root/scripts/deps.sh" run test "${cross_groups[@]}" || exit 1
. "$root/scripts/reports.sh"

cores="$(nproc)"
jobs="${JOBS:-$((cores < 8 ? cores : 8))}"
export FUZZ_SECONDS="${FUZZ_SECONDS:-30}"
if ! [[ "$FUZZ_SECONDS" =~ ^[0-9]+$ ]]; then
  echo "test.sh: FUZZ_SECONDS must be a whole number of seconds, not '$FUZZ_SECONDS'" >&2
  exit 2
fi

# Every process of this run carries this mark, so that the run can find any left behind.
export BW_TEST_RUN="$$-$(date +%s%N)"

# A display of our own (Xvfb picks a free one), so window tests never touch the user's.
. "$root/scripts/xvfb.sh" || exit 1
work="$(mktemp -d "${TMPDIR:-/tmp}/bw-test.XXXXXX")"
touch "$work/started" # files the tests leave behind are those newer than this
cross_lane_pid=""
stop_cross_lane() { # a run that is ended early ends the stages running beside it too
  [ -n "$cross_lane_pid" ] || return 0
  kill -TERM -- "-$cross_lane_pid" 2>/dev/null
  wait "$cross_lane_pid" 2>/dev/null
}
trap 'stop_cross_lane; xvfb_stop; rm -rf "$work"' EXIT
echo "test.sh: private X display $DISPLAY, $jobs jobs, fuzzing ${FUZZ_SECONDS} s per target"

rows=()       # the closing table: "stage|tests|passed|failed|skipped|build|test|note"
failures=()   # "stage: test" for every failed test
total_passed=0
total_failed=0

header() { printf '\n==== %s ====\n' "$*"; }

# Adds a stage's row, with the seconds of its build (build_seconds, set by the stage).
# A stage that could not run its tests counts as one failure.
build_seconds=0
record() { # stage tests passed failed skipped test-seconds note
  rows+=("$1|$2|$3|$4|$5|$build_seconds|$6|$7")
  total_passed=$((total_passed + $3))
  total_failed=$((total_failed + $4))
  build_seconds=0
}

# Adds the failed tests of a stage (names on standard input) to the closing list.
record_failures() { # stage
  local name
  while IFS= read -r name; do
    [ -n "$name" ] && failures+=("$1: $name")
  done
}

configure_and_build() { # preset
  local log="$work/configure-$1.log"
  echo "configuring preset $1"
  if ! cmake --preset "$1" >"$log" 2>&1; then
    cat "$log"
    return 1
  fi
  grep -i 'warning' -A3 "$log" || true
  cmake --build --preset "$1" -j"$jobs"
}

# Runs ctest with the given arguments and records the stage from its JUnit report.
ctest_stage() { # stage note-command -- ctest args...
  local stage="$1" note_of="$2"
  shift 3
  local junit="$work/$stage.xml" started=$SECONDS
  ctest "$@" -j"$jobs" --output-junit "$junit"
  local seconds=$((SECONDS - started))
  if [ ! -s "$junit" ]; then
    record "$stage" 0 0 1 0 "$seconds" "ctest wrote no report"
    failures+=("$stage: (ctest wrote no report)")
    return
  fi
  read -r tests passed failed skipped < <(junit_results "$junit" | report_counts)
  record_failures "$stage" < <(junit_results "$junit" | report_failed)
  local note=""
  [ -n "$note_of" ] && note="$($note_of "$junit")"
  local skipped_names
  skipped_names="$(junit_results "$junit" | awk -F'\t' '$1 == "skipped" { print $2 }' |
    paste -sd, - | sed 's/,/, /g')"
  [ -n "$skipped_names" ] && note="${note:+$note; }skipped: $skipped_names"
  if [ "$tests" -eq 0 ]; then
    record "$stage" 0 0 1 0 "$seconds" "no tests found"
    failures+=("$stage: (no tests found)")
  else
    record "$stage" "$tests" "$passed" "$failed" "$skipped" "$seconds" "$note"
  fi
}

# A build that fails stops its stage and counts as one failure. Its time, configuring
# included, goes into the stage's row.
build_stage() { # stage preset
  local started=$SECONDS status=0
  configure_and_build "$2" || status=1
  build_seconds=$((SECONDS - started))
  if [ "$status" -ne 0 ]; then
    record "$1" 0 0 1 0 0 "build failed"
    failures+=("$1: (the build)")
    return 1
  fi
}

# The fuzzers' executions, from their output in the report.
fuzz_note() {
  echo "executions: $(grep -oE 'fuzz_[a-z]+: [0-9]+ executions' "$1" | sed 's/ executions//' |
    paste -sd, - | sed 's/,/, /g')"
}

# The Windows build (under Wine) and the web build (under Node and in headless Chromium),
# each run by its own script, which says "<stage>: built in N s" once its builds are
# done, and ends with a line "<stage> failed: NAME" for each failed test and then
# "<stage>: N passed, M failed, K skipped", counted from its tests' reports. They run one
# after the other in a process group of their own, beside the other stages; each leaves
# its output, status and seconds in the work folder.
run_platform_script() { # stage script
  local started=$SECONDS status
  bash "$root/scripts/$2" >"$work/$1.log" 2>&1 </dev/null
  status=$?
  echo "$status $((SECONDS - started))" >"$work/$1.status"
}

# Shows a platform stage's output and adds its row.
record_platform_stage() { # stage script
  local stage="$1" script="$2" log="$work/$1.log" status=1 seconds=0 line split
  cat "$log" 2>/dev/null
  read -r status seconds <"$work/$stage.status" 2>/dev/null
  # "<stage>: built in N s": the script's build; the rest of its time is its tests'.
  split="$(sed -nE "s/^$stage: built in ([0-9]+) s$/\1/p" "$log" 2>/dev/null | tail -n1)"
  if [ -n "$split" ] && [ "$split" -le "$seconds" ]; then
    build_seconds=$split
    seconds=$((seconds - split))
  fi
  line="$(grep -E "^$stage: [0-9]+ passed, [0-9]+ failed, [0-9]+ skipped$" "$log" 2>/dev/null | tail -n1)"
  if [ -z "$line" ]; then
    record "$stage" 0 0 1 0 "$seconds" "scripts/$script failed (status $status)"
    failures+=("$stage: (scripts/$script ended with status $status before its counts)")
    return
  fi
  local passed failed skipped
  read -r passed failed skipped < <(sed -E 's/^[a-z]+: ([0-9]+) passed, ([0-9]+) failed, ([0-9]+) skipped$/\1 \2 \3/' <<<"$line")
  record_failures "$stage" < <(sed -n "s/^$stage failed: //p" "$log")
  if [ "$status" -ne 0 ] && [ "$failed" -eq 0 ]; then
    failed=1
    failures+=("$stage: (scripts/$script ended with status $status)")
  fi
  record "$stage" $((passed + failed + skipped)) "$passed" "$failed" "$skipped" "$seconds" \
    "counts from scripts/$script"
}

if [ "${BW_CROSS:-1}" != 0 ]; then
  echo "test.sh: the windows and web stages run beside the others; their output follows theirs"
  set -m # the lane gets a process group of its own, which the exit trap can end
  { run_platform_script windows windows.sh; run_platform_script web web.sh; } &
  cross_lane_pid=$!
  set +m
fi

header "normal build: every test"
if build_stage normal default; then
  ctest_stage normal "" -- --preset default
fi

header "portable fallbacks of the drawing core (BW_PORTABLE)"
# What a compiler without 128-bit integers, GCC attributes or SIMD builds.
if build_stage portable portable; then
  ctest_stage portable "" -- --preset portable
fi

header "the other backends: SDL without X11 (nox11), and none"
# Each builds its tests that need no display, the program and its tools, and runs them.
for name in nox11 none; do
  if build_stage "$name" "$name"; then
    ctest_stage "$name" "" -- --preset "$name"
  fi
done

header "AddressSanitizer + UndefinedBehaviorSanitizer: every test"
if build_stage asan asan; then
  ctest_stage asan "" -- --preset asan
fi

header "ThreadSanitizer: the tests that run more than one thread"
if build_stage tsan tsan; then
  ctest_stage tsan "" -- --preset tsan
fi

header "libFuzzer: each target for ${FUZZ_SECONDS} s"
if [ "$FUZZ_SECONDS" -eq 0 ]; then
  echo "FUZZ_SECONDS=0: skipped"
  rows+=("fuzz|0|0|0|0|0|0|skipped (FUZZ_SECONDS=0)")
elif build_stage fuzz fuzz; then
  ctest_stage fuzz fuzz_note -- --preset fuzz
  if [ -d "$root/build-fuzz/crashes" ] && [ -n "$(find "$root/build-fuzz/crashes" -type f)" ]; then
    echo "crash inputs kept in build-fuzz/crashes/:"
    find "$root/build-fuzz/crashes" -type f | sed "s|^$root/|  |"
  fi
fi

# The end-to-end tests and the file checks on an installed tree.
installed_stage() { # stage prefix-dir [deb]
  BW_INSTALL_ROOT="$2" BW_PROGRAM="$2/bin/blotterwhimsey" BW_DEB="${3:-}" \
    ctest_stage "$1" "" -- --test-dir "$root/build" --output-on-failure \
    -L '^(e2e|installed)$' --no-tests=error
}

header "cmake --install into a temporary prefix"
started=$SECONDS
if [ -x "$root/build/app/blotterwhimsey" ] &&
   cmake --install "$root/build" --prefix "$work/prefix" >"$work/install.log" 2>&1; then
  build_seconds=$((SECONDS - started))
  sed "s|$work|<tmp>|" "$work/install.log"
  installed_stage install "$work/prefix"
else
  build_seconds=$((SECONDS - started))
  cat "$work/install.log" 2>/dev/null
  record install 0 0 1 0 0 "install failed"
  failures+=("install: (cmake --install)")
fi

header "Debian package: cpack -G DEB, extracted into a temporary root"
deb=""
started=$SECONDS
if (cd "$work" && cpack --config "$root/build/CPackConfig.cmake" -G DEB -B "$work/package" \
      >"$work/cpack.log" 2>&1); then
  deb="$(find "$work/package" -maxdepth 1 -name '*.deb' | head -n1)"
fi
build_seconds=$((SECONDS - started))
if [ -n "$deb" ] && dpkg-deb -x "$deb" "$work/root"; then
  echo "$(basename "$deb"), depending on:"
  dpkg-deb -f "$deb" Depends | tr -d '\n' | awk -v RS=', ' '
    { if (line != "" && length(line) + length($0) > 84) { print "  " line ","; line = "" }
      line = line == "" ? $0 : line ", " $0 }
    END { print "  " line }'
  installed_stage package "$work/root/usr" "$deb"
else
  cat "$work/cpack.log" 2>/dev/null
  record package 0 0 1 0 0 "cpack failed"
  failures+=("package: (cpack)")
fi

if [ "${BW_CROSS:-1}" = 0 ]; then
  rows+=("windows|0|0|0|0|0|0|skipped (BW_CROSS=0)" "web|0|0|0|0|0|0|skipped (BW_CROSS=0)")
else
  wait "$cross_lane_pid"
  cross_lane_pid=""
  header "Windows build: cross-built with MinGW-w64, tested under Wine (ran beside the stages above)"
  record_platform_stage windows windows.sh
  header "web build: WebAssembly, tested under Node and in headless Chromium (ran beside the stages above)"
  record_platform_stage web web.sh
fi

# Whatever this run started and left running (found by its mark) is named, counted as
# a failure, and ended.
# A process that was just told to end gets up to 5 s to do so.
find_left() {
  local dir pid var
  left=()
  for dir in /proc/[0-9]*; do
    pid="${dir#/proc/}"
    [ "$pid" = "$$" ] && continue
    while IFS= read -r -d '' var; do
      if [ "$var" = "BW_TEST_RUN=$BW_TEST_RUN" ]; then left+=("$pid"); break; fi
    done 2>/dev/null <"$dir/environ"
  done
}
xvfb_stop
for _ in $(seq 10); do
  find_left
  [ ${#left[@]} -eq 0 ] && break
  sleep 0.5
done
if [ ${#left[@]} -gt 0 ]; then
  echo "test.sh: processes of this run were left running; ending them:"
  ps -o pid,ppid,pgid,etime,args -p "$(IFS=,; echo "${left[*]}")" || true
  kill -KILL "${left[@]}" 2>/dev/null
  record leftover 0 0 1 0 0 "${#left[@]} processes left running"
  failures+=("leftover: ${#left[@]} processes left running")
fi

# Files and folders that tests left in the temporary folder or in /etc/cups.
left_files=()
while IFS= read -r -d '' file; do left_files+=("$file"); done < <(
  find "${TMPDIR:-/tmp}" -maxdepth 1 -name 'bw-*' -newer "$work/started" ! -path "$work" -print0 2>/dev/null
  find /etc/cups -maxdepth 1 -name 'cups-pdf-bwtest*' -newer "$work/started" -print0 2>/dev/null)
if [ ${#left_files[@]} -gt 0 ]; then
  echo "test.sh: files of this run were left behind:"
  printf '  %s\n' "${left_files[@]}"
  record leftover 0 0 1 0 0 "${#left_files[@]} files left behind"
  failures+=("leftover: ${#left_files[@]} files left behind")
fi

header "summary"
# build, test: wall-clock seconds of the stage's build (configuring, installing or
# packing included) and of its tests; windows and web ran beside the others, so the
# stages' sum is more than the run's own time
format='%-8s %6s %6s %6s %7s %5s %5s  %s\n'
printf "$format" stage tests passed failed skipped build test note
build_total=0
test_total=0
for row in "${rows[@]}"; do
  IFS='|' read -r stage tests passed failed skipped built tested note <<<"$row"
  printf "$format" "$stage" "$tests" "$passed" "$failed" "$skipped" "$built" "$tested" "$note"
  build_total=$((build_total + built))
  test_total=$((test_total + tested))
done
printf "$format" all "" "" "" "" "$build_total" "$test_total" \
  "$((build_total + test_total)) s of stages, $SECONDS s from start to end"
echo "(counts from ctest's JUnit reports; windows and web from their scripts, which count theirs"
echo " from their JUnit and TAP reports)"
if [ ${#failures[@]} -gt 0 ]; then
  echo "failed:"
  printf '  %s\n' "${failures[@]}"
fi

# The same table in Markdown, between the markers in docs/testing.md.
write_docs_table() {
  local table="$work/summary.md" cpu
  cpu="$(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | xargs)"
  {
    echo "Latest run: $(date -u +%Y-%m-%d), $cores cores ($cpu), FUZZ_SECONDS=$FUZZ_SECONDS."
    echo
    echo "| stage | tests | passed | failed | skipped | build s | test s | note |"
    echo "|---|---|---|---|---|---|---|---|"
    for row in "${rows[@]}"; do
      IFS='|' read -r stage tests passed failed skipped built tested note <<<"$row"
      echo "| $stage | $tests | $passed | $failed | $skipped | $built | $tested | $note |"
    done
    echo "| all |  |  |  |  | $build_total | $test_total | $((build_total + test_total)) s of stages, $SECONDS s from start to end |"
    echo
    echo "tests: $total_passed passed, $total_failed failed"
  } >"$table"
  awk -v table="$table" '
    /^<!-- end of test summary -->$/ { skipping = 0 }
    !skipping { print }
    /^<!-- test summary:/ { while ((getline line < table) > 0) print line; skipping = 1 }
  ' "$root/docs/testing.md" >"$work/testing.md" && mv "$work/testing.md" "$root/docs/testing.md"
  echo "docs/testing.md: test summary written"
}
if [ "$update_docs" = 1 ]; then
  if [ "$total_failed" -ne 0 ]; then
    echo "docs/testing.md left as it was: a stage failed"
  elif [ "$FUZZ_SECONDS" -eq 0 ] || [ "${BW_CROSS:-1}" = 0 ]; then
    # The table is that of a whole run, never one with stages left out.
    echo "docs/testing.md left as it was: FUZZ_SECONDS=0 or BW_CROSS=0 left stages out"
  else
    write_docs_table
  fi
fi

echo "tests: $total_passed passed, $total_failed failed"
[ "$total_failed" -eq 0 ]
