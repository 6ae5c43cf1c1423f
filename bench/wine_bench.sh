#!/usr/bin/env bash
# The Windows build's figures under Wine, with the goals beside them: the size of
# blotterwhimsey.exe, start to window with banner (warm), processor time while the
# program waits (the program, and the Wine server beside it), key to new picture, and
# the same pixels as the Linux build for 10,000 shapes, and the presents beside Windows'
# own SetDIBitsToDevice. Run by `scripts/windows.sh bench`, which builds both trees and
# starts the Wine prefix and the private display first; `scripts/windows.sh presents`
# (run by scripts/bench.sh) runs the presents alone and writes their figures.
# Usage: bench/wine_bench.sh BUILD_WINDOWS HOST_BUILD WINESERVER_PID [presents]
set -euo pipefail
win="$1"
host="$2"
wineserver_pid="$3"
wine64=/usr/lib/wine/wine64
exe="$win/app/blotterwhimsey.exe"
out="$win/bench"
mkdir -p "$out"

# present_bench.exe's figures ("name value" lines) into present.txt; at most 5 minutes.
rm -f "$out/present.txt"
timeout -k 10 300 "$wine64" "$win/bench/present_bench.exe" 5 200 | tr -d '\r' > "$out/present.tmp"
mv "$out/present.tmp" "$out/present.txt"
if [ "${4:-}" = presents ]; then
  cat "$out/present.txt"
  exit 0
fi

"$host/bench/live_bench" "$exe" "$wine64" "$wineserver_pid" > "$out/live.txt"
value() { awk -v k="$1" '$1 == k { print $2 }' "$out/live.txt"; }

linux_hash="$("$host/tests/frame_hash")"
windows_hash="$("$wine64" "$win/tests/frame_hash.exe" | tr -d '\r')"
same=no
[ "$linux_hash" = "$windows_hash" ] && same=yes

size=$(stat -c %s "$exe")
met() { awk -v v="$1" -v g="$2" 'BEGIN { print (v < g) ? "yes" : "no" }'; }

echo
echo "Measured on: $(nproc) cores, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | xargs), $(date -u +%Y-%m-%d), $("$wine64" --version), Xvfb"
echo
echo "| measured (Windows build under Wine) | figure | goal | met |"
echo "|---|---|---|---|"
printf '| blotterwhimsey.exe, one static file | %.2f MB | < 4 MB | %s |\n' \
  "$(awk -v s="$size" 'BEGIN { print s / 1048576 }')" "$(met "$size" 4194304)"
printf '| start to window with banner, warm, median of 10 | %s ms | < 1000 ms | %s |\n' \
  "$(value live.startup_ms_median)" "$(met "$(value live.startup_ms_median)" 1000)"
printf '| start to window with banner, warm, slowest of 10 | %s ms |  |  |\n' \
  "$(value live.startup_ms_max)"
printf '| processor time while waiting 10 s: the program (share of one core) | %s %% | < 0.5 %% | %s |\n' \
  "$(value live.idle_cpu_percent)" "$(met "$(value live.idle_cpu_percent)" 0.5)"
printf '| the same 10 s: the Wine server | %s %% |  |  |\n' "$(value live.idle_cpu_percent_helper)"
printf '| key to new picture, median over %s keys | %s ms |  |  |\n' \
  "$(value live.key_latency_samples)" "$(value live.key_latency_ms_median)"
printf '| key to new picture, 99th percentile | %s ms |  |  |\n' "$(value live.key_latency_ms_p99)"
pv() { awk -v k="present.$1" '$1 == k { print $2 }' "$out/present.txt"; }
printf '| present after one new shape (%.1f %% of the frame): ours %.0f us / the same backend painting the whole frame %.0f us | %.2fx | < 1x | %s |\n' \
  "$(awk -v s="$(pv shape_share)" 'BEGIN { print s * 100 }')" "$(pv shape_ours_us)" "$(pv shape_whole_us)" \
  "$(pv shape_ratio_whole)" "$(met "$(pv shape_ratio_whole)" 1)"
printf '| present after one new shape: ours %.0f us / SetDIBitsToDevice of a ready 32-bit DIB of the same rectangle %.0f us | %.2fx |  |  |\n' \
  "$(pv shape_ours_us)" "$(pv shape_peer_us)" "$(pv shape_ratio_peer)"
printf '| full-frame present: ours %.0f us / SetDIBitsToDevice of a ready 32-bit 800x600 DIB %.0f us | %.2fx |  |  |\n' \
  "$(pv frame_ours_us)" "$(pv frame_peer_us)" "$(pv frame_ratio_peer)"
printf '| a present with nothing changed: the hand-off to the window thread and back | %.0f us |  |  |\n' "$(pv empty_us)"
printf '| 10,000 shapes and the banner: frame hashes equal to the Linux build'"'"'s | %s |  | %s |\n' \
  "$(echo "$windows_hash" | awk '$1 == "shapes" && $2 == 10000 { print $3 }')" "$same"
[ "$same" = yes ] || { echo "Linux:"; echo "$linux_hash"; echo "Windows:"; echo "$windows_hash"; }
