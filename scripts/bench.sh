#!/usr/bin/env bash
# Builds and runs the benchmarks (installing what is missing), then prints the table of
# figures and ratios, every pair measured side by side in this one run. The drawing
# pairs against the floor run in a Release build and in the default build, the one the
# program is built with, on which their goal is judged; the web build's own figures
# (scripts/web.sh bench) come last.
# Usage: scripts/bench.sh [--docs]   (--docs: write the tables into docs/benchmarks.md and
# docs/web.md)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
update_docs=0
case "${1:-}" in
  "") ;;
  --docs) update_docs=1 ;;
  *) echo "usage: scripts/bench.sh [--docs]" >&2; exit 2 ;;
esac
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
"$default/bench/draw_bench" "${common[@]}" --benchmark_filter='^BM_Pair/0/[16]/' \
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
measured="Measured on: $(nproc) cores, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | xargs), $(date -u +%Y-%m-%d), load average $(cut -d' ' -f1-3 /proc/loadavg)"
echo "$measured"
python3 "$root/bench/report.py" "$out/draw.json" "$out/command.json" "$out/live.txt" "$out/draw-default.json" \
    "$out/present-sdl-"{1,2,3}.json "$out/present-xlib-"{1,2,3}.json "${cross[@]}" | tee "$out/table.md"

# The web build's page load, key latency, idle share and drawing beside the native build.
echo
web_status=0
if [ -x "${CHROMIUM:-/usr/bin/chromium}" ]; then
  bash "$root/scripts/web.sh" bench | tee "$out/web.txt" || web_status=1
else
  echo "the web build's figures: skipped, ${CHROMIUM:-/usr/bin/chromium} is not installed" | tee "$out/web.txt"
fi

# Replaces the lines between a page's markers "<!-- NAME: ... -->" and "<!-- end of NAME -->".
write_between() { # page name file
  awk -v table="$3" -v name="$2" '
    $0 == "<!-- end of " name " -->" { skipping = 0 }
    !skipping { print }
    index($0, "<!-- " name ":") == 1 { while ((getline line < table) > 0) print line; skipping = 1 }
  ' "$1" >"$1.new" && mv "$1.new" "$1"
}
if [ "$update_docs" = 1 ]; then
  { echo "$measured; \`bash scripts/bench.sh\`."; echo; cat "$out/table.md"; } >"$out/benchmarks.md"
  write_between "$root/docs/benchmarks.md" "benchmark table" "$out/benchmarks.md"
  { echo "$measured; \`bash scripts/web.sh bench\`, run by bench.sh."; echo
    sed -n '/^| measured |/,$p' "$out/web.txt"; } >"$out/web.md"
  write_between "$root/docs/web.md" "web figures" "$out/web.md"
  echo "docs/benchmarks.md and docs/web.md: tables written"
fi
exit "$web_status"
