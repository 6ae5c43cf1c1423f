#!/usr/bin/env python3
"""Prints the benchmark table: figures and ratios from one run of scripts/bench.sh."""
import json
import sys


def medians(path):
    """Real time in ms and the counters of each benchmark in a Google Benchmark JSON file: the
    median of the repetitions, or the fastest one where the benchmark reports a minimum."""
    scale = {"ns": 1e-6, "us": 1e-3, "ms": 1.0, "s": 1e3}
    out = {}
    benchmarks = json.load(open(path))["benchmarks"]
    with_min = {b["run_name"] for b in benchmarks if b.get("aggregate_name") == "min"}
    for b in benchmarks:
        wanted = "min" if b.get("run_name") in with_min else "median"
        if b.get("aggregate_name", "median") != wanted:
            continue
        name = b.get("run_name", b["name"]).split("/iterations:")[0].split("/min_time:")[0]
        out[name] = dict(ms=b["real_time"] * scale[b["time_unit"]],
                         **{k: v for k, v in b.items() if k in ("heap_bytes_per_shape", "bytes")})
    return out


def live(path):
    values = {}
    for line in open(path):
        key, value = line.split()
        values[key] = float(value)
    return values


def row(what, figure, goal, ok):
    print(f"| {what} | {figure} | {goal} | {'yes' if ok else 'NO'} |")


def main(draw_json, command_json, live_txt):
    d, c, l = medians(draw_json), medians(command_json), live(live_txt)
    t = lambda name: d[name]["ms"]
    print("| measured | figure | goal | met |")
    print("|---|---|---|---|")
    for arg, label in (("0", "10,000 shapes"), ("1", "outline shapes only")):
        ours, limit = t(f"BM_Ours/{arg}"), t(f"BM_MemsetLimit/{arg}")
        cairo, gfx = t(f"BM_Cairo/{arg}"), t(f"BM_SDL2gfx/{arg}")
        row(f"{label}: ours {ours:.1f} ms / memset limit {limit:.1f} ms", f"{ours / limit:.2f}x",
            "<= 1.25x", ours / limit <= 1.25)
        goal = 5 if arg == "0" else 10
        row(f"{label}: cairo {cairo:.1f} ms / ours", f"{cairo / ours:.1f}x", f">= {goal}x",
            cairo / ours >= goal)
        if arg == "0":
            row(f"{label}: SDL2_gfx {gfx:.1f} ms / ours", f"{gfx / ours:.1f}x", ">= 15x",
                gfx / ours >= 15)
        else:
            row(f"{label}: SDL2_gfx {gfx:.1f} ms / ours", f"{gfx / ours:.1f}x", "", True)
    figures = ["fillellipse", "ellipse", "fillpoly", "rectangle"]
    places = ["centred", "at the left edge"]
    for f, fname in enumerate(figures):
        for p, pname in enumerate(places):
            base = t(f"BM_Huge/{f}/{p}/3")
            worst = max(t(f"BM_Huge/{f}/{p}/{e}") for e in range(3, 10))
            row(f"{fname} {pname}, radius 1e3 to 1e9: worst / radius 1e3 ({base * 1000:.2f} us)",
                f"{worst / base:.2f}x", "<= 1.5x", worst / base <= 1.5)
    invisible = max(t(f"BM_Huge/1/{p}/{e}") for p in (0, 1) for e in range(4, 10)) * 1000
    crossing = max(t(f"BM_HugeOutlineCrossing/{e}") for e in range(3, 10)) * 1000
    row("huge outline off the viewport, worst", f"{invisible:.2f} us", "< 10 us", invisible < 10)
    row("huge outline crossing the viewport, worst", f"{crossing:.2f} us", "< 10 us", crossing < 10)
    present = c["BM_PresentFrame"]["ms"]
    row("present one frame (convert + upload, Xvfb)", f"{present * 1000:.0f} us", "< 1 ms", present < 1)
    for name, label in (("BM_Command_b", "command b"), ("BM_RedrawOver10000/D", "D over 10,000 shapes"),
                        ("BM_RedrawOver10000/B", "B over 10,000 mixed shapes"),
                        ("BM_Command_W_100000", "W releasing 100,000 shapes")):
        row(f"{label}, presented", f"{c[name]['ms']:.2f} ms", "", True)
    ours, stdlist = t("BM_ListAppend_Ours"), t("BM_ListAppend_Std<std::list<Shape>>")
    vec = t("BM_ListAppend_Std<std::vector<Shape>>")
    row(f"1,000,000 appends: ours {ours:.1f} ms / std::list {stdlist:.1f} ms (std::vector {vec:.1f} ms)",
        f"{ours / stdlist:.2f}x", "<= 2x", ours / stdlist <= 2)
    b = {k: d[k]["heap_bytes_per_shape"] for k in d if "heap_bytes_per_shape" in d[k]}
    row(f"heap bytes per shape: ours (std::list {b['BM_ListAppend_Std<std::list<Shape>>']:.0f}, "
        f"std::vector {b['BM_ListAppend_Std<std::vector<Shape>>']:.0f})",
        f"{b['BM_ListAppend_Ours']:.0f}", "<= 64", b["BM_ListAppend_Ours"] <= 64.5)
    walk = t("BM_ListWalk_Ours")
    row(f"full walk: ours {walk:.2f} ms / std::list {t('BM_ListWalk_Std<std::list<Shape>>'):.2f} ms "
        f"(std::vector {t('BM_ListWalk_Std<std::vector<Shape>>'):.2f} ms)",
        f"{walk / t('BM_ListWalk_Std<std::list<Shape>>'):.2f}x", "", True)
    row("processor time while waiting 10 s (share of one core)", f"{l['live.idle_cpu_percent']:.3f} %",
        "< 0.2 %", l["live.idle_cpu_percent"] < 0.2)
    row(f"key to new picture, median over {l['live.key_latency_samples']:.0f} keys",
        f"{l['live.key_latency_ms_median']:.1f} ms", "", True)
    row("key to new picture, 99th percentile", f"{l['live.key_latency_ms_p99']:.1f} ms", "< 60 ms",
        l["live.key_latency_ms_p99"] < 60)
    row("start to window with banner, median of 10", f"{l['live.startup_ms_median']:.0f} ms",
        "< 150 ms", l["live.startup_ms_median"] < 150)


if __name__ == "__main__":
    main(*sys.argv[1:4])
