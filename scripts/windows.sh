#!/usr/bin/env bash
# The Windows build: blotterwhimsey.exe and the tests cross-built with MinGW-w64 and run
# under Wine here (installing what is missing):
#   1. a native build: the glyph table for the Windows text, the Linux side of the
#      picture check, and the end-to-end tests that drive the Windows program;
#   2. GoogleTest cross-built from Debian's source package (once);
#   3. build-windows/: blotterwhimsey.exe (one static file) and the tests;
#   4. in a private Xvfb, under Wine: every unit test through ctest (their windows are
#      driven by window messages, not by the X server), then the real
#      blotterwhimsey.exe typed into with xdotool and read back from the screen (the
#      end-to-end tests), and the same pixels for 10,000 shapes as the Linux build.
# Usage: scripts/windows.sh [bench|presents|screenshot]   instead of 4: the Windows build's
#        figures, its presents alone (beside Windows' own SetDIBitsToDevice; run by
#        scripts/bench.sh), or docs/screenshot-wine.png made under Wine.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
mode="${1:-test}"
"$root/scripts/deps.sh" run test windows
jobs=$(($(nproc) < 8 ? $(nproc) : 8))
win="$root/build-windows"
host="$win/host"
gtest="$win/googletest"
toolchain="$root/cmake/mingw-w64-x86_64.cmake"
wine64=/usr/lib/wine/wine64 # not the wine script: it warns on every start without wine32

# --- Builds ---

host_targets=(glyph_table frame_hash wine_e2e_test wine_console_terminal_test)
bench=OFF
if [ "$mode" = bench ]; then
  "$root/scripts/deps.sh" bench
  host_targets+=(live_bench)
  bench=ON
elif [ "$mode" = presents ]; then
  bench=ON # the Windows tree's present_bench.exe; the host tree needs no benchmark
fi
host_bench="$bench"
[ "$mode" = presents ] && host_bench=OFF
cmake -S "$root" -B "$host" -DCMAKE_BUILD_TYPE=Release -DBW_WINDOWS_BUILD="$win" \
      -DBW_BENCH="$host_bench" >/dev/null
cmake --build "$host" -j"$jobs" --target "${host_targets[@]}"

if [ ! -f "$gtest/lib/cmake/GTest/GTestConfig.cmake" ]; then
  cmake -S /usr/src/googletest -B "$win/googletest-build" -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
        -DCMAKE_BUILD_TYPE=Release -DBUILD_GMOCK=OFF -DCMAKE_INSTALL_PREFIX="$gtest" >/dev/null
  cmake --build "$win/googletest-build" -j"$jobs" >/dev/null
  cmake --install "$win/googletest-build" >/dev/null
fi

cmake -S "$root" -B "$win" -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release \
      -DBUILD_TESTING=ON -DCMAKE_PREFIX_PATH="$gtest" -DBW_GLYPH_TABLE_FILE="$host/bgi/glyph_table.cpp" \
      -DBW_BENCH="$bench" >/dev/null
cmake --build "$win" -j"$jobs"
exe="$win/app/blotterwhimsey.exe"
echo "built $exe: $(stat -c %s "$exe") bytes"

# --- Wine: a prefix of our own; its server and services started with no stream of ours,
# so that no test's output pipe is held open by them ---

export WINEPREFIX="$win/wine" WINEDEBUG=-all WINEARCH=win64
export WINEDLLOVERRIDES="mscoree,mshtml,winemenubuilder.exe=d" # no Mono, Gecko, menu entries
cleanup() {
  wineserver -k >/dev/null 2>&1 || true
  if declare -F xvfb_stop >/dev/null; then xvfb_stop; fi
}
trap cleanup EXIT

stop_wine() {
  wineserver -k >/dev/null 2>&1 || true
  wineserver -w >/dev/null 2>&1 || true
}

start_wine() {
  stop_wine # a server left by an earlier run may belong to another display
  mkdir -p "$WINEPREFIX"
  wineserver -f -p </dev/null >/dev/null 2>&1 &
  wineserver_pid=$!
  # Wait for its socket, so that wineboot finds it and starts no server of its own.
  local socket
  socket="/tmp/.wine-$(id -u)/server-$(printf '%x-%x' $(stat -c '%d %i' "$WINEPREFIX"))/socket"
  for _ in $(seq 200); do [ -S "$socket" ] && break; sleep 0.05; done
  "$wine64" wineboot </dev/null >/dev/null 2>&1
  # A crash ends the program instead of waiting in a dialog.
  "$wine64" reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 /f \
    </dev/null >/dev/null 2>&1
  # The desktop's own DPI, whatever a test that changes it left behind.
  "$wine64" reg delete 'HKCU\Control Panel\Desktop' /v LogPixels /f </dev/null >/dev/null 2>&1 || true
}


# A display of our own from scripts/xvfb.sh (-noreset, as in every test): it waits for the
# line in which Xvfb gives the free display number it chose, written once the server
# accepts connections. Large enough for the window at twice the desktop's DPI (1600x1200
# at (700, 500)).
start_xvfb() {
  BW_XVFB_SCREEN=2560x2048x24 . "$root/scripts/xvfb.sh" || exit 1
  trap cleanup EXIT # xvfb.sh's own trap replaced: cleanup stops the server too
}

if [ "$mode" = bench ]; then
  start_xvfb
  start_wine
  bash "$root/bench/wine_bench.sh" "$win" "$host" "$wineserver_pid"
  exit 0
fi
if [ "$mode" = presents ]; then
  start_xvfb
  start_wine
  bash "$root/bench/wine_bench.sh" "$win" "$host" "$wineserver_pid" presents
  exit 0
fi

# docs/screenshot-wine.png: the program under Wine after the keys of scripts/screenshot.sh.
if [ "$mode" = screenshot ]; then
  start_xvfb
  start_wine
  "$wine64" "$exe" &
  program=$!
  window=""
  for _ in $(seq 200); do
    window=$(xdotool search --all --onlyvisible --pid "$program" --name '^Blotterwhimsey$' 2>/dev/null | head -1) &&
      [ -n "$window" ] && break
    sleep 0.05
  done
  . "$root/scripts/shoot.sh"
  shoot "$window" "$root/docs/screenshot-wine.png"
  wait "$program"
  echo "wrote docs/screenshot-wine.png"
  exit 0
fi

echo "windows: built in $SECONDS s"

# --- Tests: every one runs, also after a failure; the counts come from ctest's JUnit
# reports. The closing lines are read by scripts/test.sh: "windows failed: NAME" for
# each failed test, then "windows: N passed, M failed, K skipped". ---

. "$root/scripts/reports.sh"
reports="$win/test-reports"
rm -rf "$reports"
mkdir -p "$reports"
# Wine's desktop needs a display and belongs to the one it started on: a private one.
start_xvfb
start_wine
ctest --test-dir "$win" --output-on-failure -j"$jobs" --timeout 120 \
  --output-junit "$reports/unit.xml" || true
ctest --test-dir "$host" --output-on-failure -L wine --no-tests=error \
  --output-junit "$reports/e2e.xml" || true
stop_wine

results="$(for stage in unit e2e; do
  if [ -s "$reports/$stage.xml" ]; then
    junit_results "$reports/$stage.xml"
  else
    printf 'failed\t%s tests: ctest wrote no report\n' "$stage"
  fi
done)"
read -r _ passed failed skipped < <(report_counts <<<"$results")
report_failed <<<"$results" | sed 's/^/windows failed: /'
echo "windows: $passed passed, $failed failed, $skipped skipped"
[ "$failed" -eq 0 ]
