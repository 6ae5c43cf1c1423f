#!/usr/bin/env bash
# Builds and runs the benchmarks (installing what is missing), then prints the table of
# figures and ratios, every pair measured side by side in this one run. The drawing
# pairs against the strict limit run in a Release build and in the default build.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/deps.sh" run bench
jobs="$(nproc)"
[ "$jobs" -gt 8 ] && jobs=8
build="$root/build-bench"
default="$root/build-bench-default"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DBW_BENCH=ON -DBUILD_TESTING=OFF >/dev/null
cmake --build "$build" -j"$jobs" >/dev/null
cmake -S "$root" -B "$default" -DBW_BENCH=ON -DBUILD_TESTING=OFF >/dev/null
cmake --build "$default" -j"$jobs" --target draw_bench >/dev/null
. "$root/scripts/xvfb.sh"
out="$build/results"
mkdir -p "$out"
common=(--benchmark_repetitions=5 --benchmark_enable_random_interleaving=true
        --benchmark_report_aggregates_only=true --benchmark_format=console)
"$build/bench/draw_bench" "${common[@]}" --benchmark_out="$out/draw.json" --benchmark_out_format=json >&2
"$default/bench/draw_bench" "${common[@]}" --benchmark_filter='^BM_Pair/0/1/' \
    --benchmark_out="$out/draw-default.json" --benchmark_out_format=json >&2
"$build/bench/command_bench" "${common[@]}" --benchmark_filter='-^BM_Present' \
    --benchmark_out="$out/command.json" --benchmark_out_format=json >&2
# The presents on this 24-bit screen (SDL's window surface) and on a 30-bit one (the
# Xlib presenter), alternately; every repetition is kept, for the report counts each.
present=(--benchmark_filter='^BM_Present' --benchmark_repetitions=3 --benchmark_display_aggregates_only=true
         --benchmark_format=console)
for round in 1 2 3; do
  "$build/bench/command_bench" "${present[@]}" --benchmark_out="$out/present-sdl-$round.json" \
      --benchmark_out_format=json >&2
  (BW_XVFB_DEPTH=30 && . "$root/scripts/xvfb.sh" &&
   "$build/bench/command_bench" "${present[@]}" --benchmark_out="$out/present-xlib-$round.json" \
      --benchmark_out_format=json >&2)
done
"$build/bench/live_bench" > "$out/live.txt"
# The Windows build under Wine and the web build in headless Chromium: their presents
# beside the platform's own, each through its script (which builds its tree). Each gives
# report.py its figures' file, or why there are none.
cross_presents() { # NAME NEEDED-PROGRAM SCRIPT FIGURES
  if [ ! -x "$2" ]; then
    cross+=("--$1=skipped: $2 is not installed")
  elif bash "$3" presents >&2 && [ -s "$4" ]; then
    cross+=("--$1=$4")
  else
    cross+=("--$1=failed: bash ${3#"$root/"} presents")
  fi
}
cross=()
cross_presents wine /usr/lib/wine/wine64 "$root/scripts/windows.sh" "$root/build-windows/bench/present.txt"
cross_presents web "${CHROMIUM:-/usr/bin/chromium}" "$root/scripts/web.sh" "$root/build-web/web/present.txt"
echo
echo "Measured on: $(nproc) cores, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | xargs), $(date -u +%Y-%m-%d)"
python3 "$root/bench/report.py" "$out/draw.json" "$out/command.json" "$out/live.txt" "$out/draw-default.json" \
    "$out/present-sdl-"{1,2,3}.json "$out/present-xlib-"{1,2,3}.json "${cross[@]}"
