#!/usr/bin/env bash
# The web build: Blotterwhimsey for the browser (WebAssembly, Emscripten).
#   bash scripts/web.sh          install what is missing, build the site into build-web/site,
#                                run the unit tests under Node and the end-to-end test in
#                                headless Chromium
#   bash scripts/web.sh bench    build, and print the web build's figures (run by
#                                scripts/bench.sh)
#   bash scripts/web.sh serve    build the site and serve it at http://127.0.0.1:8000/
#                                (PORT=... for another port; loopback only)
#   bash scripts/web.sh screenshot   build, and remake docs/screenshot-web.png
#   bash scripts/web.sh presents     build, and time the presents in headless Chromium beside
#                                putImageData of a ready ImageData ("name value" lines; run
#                                by scripts/bench.sh)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
mode="${1:-test}"
case "$mode" in test | serve | screenshot | presents | bench) ;; *) echo "usage: scripts/web.sh [serve | screenshot | presents | bench]" >&2; exit 2 ;; esac
jobs="$(nproc)"
[ "$jobs" -le 8 ] || jobs=8
web="$root/build-web"
native="$web/native"

# --- What it needs ---
"$root/scripts/deps.sh" run web
command -v node >/dev/null || "$root/scripts/deps.sh" nodejs
command -v npm >/dev/null || "$root/scripts/deps.sh" npm
export NODE_PATH=/usr/share/nodejs # where Debian's emscripten finds its Node modules
if [ "$mode" != serve ]; then
  # puppeteer-core, exactly as the lock file pins it; again only when the lock changed.
  if ! cmp -s "$root/web/package-lock.json" "$root/web/node_modules/.installed-lock.json"; then
    (cd "$root/web" && npm ci --no-audit --no-fund --loglevel=error)
    cp "$root/web/package-lock.json" "$root/web/node_modules/.installed-lock.json"
  fi
fi

# --- Builds ---
# Native: the glyph table (rendered from the installed font by the Linux text code) and
# the reference that the browser is compared with.
cmake -S "$root" -B "$native" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF \
      -DBW_WEB_TOOLS=ON >/dev/null
cmake --build "$native" -j"$jobs" --target glyph_table workload >/dev/null
# WebAssembly: the site, the unit tests (run under Node) and the browser's workload.
# emcmake names the command it runs on standard error: what it prints goes to a log,
# shown only when the configuration fails.
mkdir -p "$web"
if ! emcmake cmake -S "$root" -B "$web" -DCMAKE_BUILD_TYPE=Release -DBW_BACKEND=web -DBW_TEXT=table \
       -DBW_GLYPH_TABLE_FILE="$native/bgi/glyph_table.cpp" \
       "-DCMAKE_CROSSCOMPILING_EMULATOR=/usr/bin/node;--no-experimental-fetch" \
       >"$web/configure.log" 2>&1; then
  cat "$web/configure.log"
  echo "web.sh: configuring the WebAssembly build failed"
  exit 1
fi
grep -i -A3 'warning' "$web/configure.log" || true
cmake --build "$web" -j"$jobs" >/dev/null
echo "Site: $web/site ($(ls "$web/site" | tr '\n' ' '))"

if [ "$mode" = serve ]; then
  exec node "$root/web/serve.mjs" "$web/site" "${PORT:-8000}"
fi
if [ "$mode" = screenshot ]; then
  (cd "$root/web" && node screenshot.mjs "$web" "$root/docs/screenshot-web.png")
  exit 0
fi
if [ "$mode" = bench ]; then
  # The shapes that the browser and the native build both draw. At most 10 minutes;
  # timeout ends the runner's whole process group.
  "$native/web/workload" shapes "$web/web/shapes.bin"
  export BW_WEB_ROOT="$web" BW_WEB_SHAPES="$web/web/shapes.bin"
  export BW_WEB_NATIVE_WORKLOAD="$native/web/workload"
  (cd "$root/web" && timeout -k 10 600 node bench.mjs)
  exit
fi
if [ "$mode" = presents ]; then
  # At most 5 minutes; timeout ends the runner's whole process group.
  rm -f "$web/web/present.txt"
  (cd "$root/web" && BW_WEB_ROOT="$web" timeout -k 10 300 node bench.mjs presents) > "$web/web/present.tmp"
  mv "$web/web/present.tmp" "$web/web/present.txt"
  cat "$web/web/present.txt"
  exit 0
fi

echo "web: built in $SECONDS s"

# --- Tests: every one runs, also after a failure; the counts come from the reports
# (ctest's JUnit, node's TAP). The closing lines are read by scripts/test.sh: "web failed:
# NAME" for each failed test, then "web: N passed, M failed, K skipped". ---
. "$root/scripts/reports.sh"
reports="$web/test-reports"
rm -rf "$reports"
mkdir -p "$reports"
ctest --test-dir "$web" --output-on-failure -j"$jobs" --no-tests=error \
  --output-junit "$reports/unit.xml" || true

site_ok=1
files="$(cd "$web/site" && ls | sort | tr '\n' ' ')"
[ "$files" = "blotterwhimsey.js blotterwhimsey.wasm index.html " ] ||
  { echo "web: the site holds more or less than its three files: $files"; site_ok=0; }

"$native/web/workload" picture "$web/web/picture.bin"
"$native/web/workload" shapes "$web/web/shapes.bin"
native_hash="$("$native/web/workload" draw "$web/web/shapes.bin" 1 | awk '{print $3}')"
export BW_WEB_ROOT="$web" BW_WEB_PICTURE="$web/web/picture.bin" BW_WEB_SHAPES="$web/web/shapes.bin"
export BW_WEB_NATIVE_HASH="$native_hash" BW_WEB_NATIVE_WORKLOAD="$native/web/workload"
# At most 10 minutes in all; timeout ends the runner's whole process group.
(cd "$root/web" && timeout -k 10 600 node --test --test-reporter=tap e2e.test.mjs serve.test.mjs) 2>&1 |
  tee "$reports/e2e.tap" || true

results="$(
  if [ -s "$reports/unit.xml" ]; then junit_results "$reports/unit.xml"
  else printf 'failed\tunit tests: ctest wrote no report\n'; fi
  tap_results "$reports/e2e.tap"
  [ "$site_ok" = 1 ] || printf 'failed\tthe site holds its three files\n'
)"

read -r _ passed failed skipped < <(report_counts <<<"$results")

report_failed <<<"$results" | sed 's/^/web failed: /'
echo "web: $passed passed, $failed failed, $skipped skipped"
[ "$failed" -eq 0 ]
