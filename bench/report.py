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
        name = b.get("run_name", b["name"]).split("/iterations:")[0].split("/min_time:")[0].split("/manual_time")[0]
        out[name] = dict(ms=b["real_time"] * scale[b["time_unit"]], label=b.get("label", ""),
                         **{k: v for k, v in b.items()
                            if k in ("heap_bytes_per_shape", "bytes", "rows", "a_ms", "b_ms", "ratio",
                                     "drawn_ms", "presented_ms", "ours_us", "ready_us", "share", "turns",
                                     "worst_ratio")})
    return out


def live(path):
    values = {}
    for line in open(path):
        key, value = line.split()
        values[key] = float(value)
    return values


def row(what, figure, goal, ok):
    """One line of the table; "met" is said only of a row that has a goal."""
    met = ("yes" if ok else "NO") if goal else ""
    print(f"| {what} | {figure} | {goal} | {met} |")


# The drawers of BM_Pair, in its order.
OURS, FLOOR, RUN_BY_RUN, BANDWIDTH, CAIRO, SDL2GFX, MEMSET_BASELINE = range(7)


def pair(d, a, b, outlines):
    return d[f"BM_Pair/{a}/{b}/{outlines}"]


def turns(p):
    """How a pair's ratio was taken: the median of every turn it ran (the figures are the
    median of the repetitions), and its slowest turn."""
    return f"every one of {p['turns']:.0f} turns counted, slowest {p['worst_ratio']:.2f}x"


def drawing_rows(d, default):
    """Our drawing of the 10,000 shapes, as D draws them, beside the floor: each visible row
    of each figure written once with the drawing core's own run stores. The goal is judged
    on the default build, the one the program is built with."""
    for outlines, label in ((0, "D over 10,000 shapes"), (1, "the outline shapes only")):
        if default is not None:
            q = pair(default, OURS, FLOOR, outlines)
            goal = "<= 1.25x" if outlines == 0 else ""
            row(f"{label}, default build: ours {q['a_ms']:.1f} ms / floor {q['b_ms']:.1f} ms "
                f"({q['rows'] / 1e6:.2f} M rows; {turns(q)})", f"{q['ratio']:.2f}x", goal, q["ratio"] <= 1.25)
            m = pair(default, OURS, MEMSET_BASELINE, outlines)
            row(f"{label}, default build: ours {m['a_ms']:.1f} ms / memset-per-row baseline {m['b_ms']:.1f} ms "
                f"({turns(m)})", f"{m['ratio']:.2f}x", "", True)
        p = pair(d, OURS, FLOOR, outlines)
        row(f"{label}, release build: ours {p['a_ms']:.1f} ms / floor {p['b_ms']:.1f} ms ({turns(p)})",
            f"{p['ratio']:.2f}x", "", True)
        r = pair(d, OURS, RUN_BY_RUN, outlines)
        row(f"{label}, release build: ours {r['a_ms']:.1f} ms / memset over each run ours wrote "
            f"{r['b_ms']:.1f} ms ({turns(r)})", f"{r['ratio']:.2f}x", "", True)
        w = pair(d, FLOOR, BANDWIDTH, outlines)
        rate = w["bytes"] / (w["b_ms"] / 1000) / 1e9
        row(f"{label}: floor {w['a_ms']:.1f} ms / bandwidth {w['b_ms']:.2f} ms "
            f"({w['bytes'] / 1e6:.1f} MB at {rate:.1f} GB/s)", f"{w['ratio']:.2f}x", "", True)
        c = pair(d, CAIRO, OURS, outlines)
        cairo_goal = 5 if outlines == 0 else 10
        row(f"{label}: cairo {c['a_ms']:.1f} ms / ours {c['b_ms']:.1f} ms", f"{c['ratio']:.1f}x",
            f">= {cairo_goal}x", c["ratio"] >= cairo_goal)
        g = pair(d, SDL2GFX, OURS, outlines)
        row(f"{label}: SDL2_gfx {g['a_ms']:.1f} ms / ours {g['b_ms']:.1f} ms", f"{g['ratio']:.1f}x",
            ">= 15x" if outlines == 0 else "", g["ratio"] >= 15)


def median(values):
    values = sorted(values)
    middle = len(values) // 2
    return values[middle] if len(values) % 2 else (values[middle - 1] + values[middle]) / 2


def repetitions(path):
    """Every repetition of each benchmark in a Google Benchmark JSON file, in the order run:
    name -> list of counters."""
    out = {}
    for b in json.load(open(path))["benchmarks"]:
        if b.get("run_type") == "iteration":
            out.setdefault(b["run_name"].split("/manual_time")[0], []).append(b)
    return out


def present_rows(sdl_files, xlib_files):
    """Our presents (bgiSync: the window thread's present) against the least a present of the
    same pixels costs, in the same iterations: the rectangle's new 32-bit pixels written into
    shared memory, XShmPutImage and XSync. Every repetition of every round is counted; the
    Xlib presenter (30-bit screen) against SDL's window surface (24-bit), run alternately."""
    sdl_runs = [repetitions(p) for p in sdl_files]
    xlib_runs = [repetitions(p) for p in xlib_files]
    if not sdl_runs:
        return
    every = lambda runs, name: [r for run in runs for r in run[name]]
    for name, label in (("BM_PresentAfterShape", "present after one new shape"),
                        ("BM_PresentFrame", "full-frame present")):
        runs = every(sdl_runs, name)
        ratios = [r["ratio"] for r in runs]
        share = median([r["share"] for r in runs]) * 100
        row(f"{label} ({share:.1f} % of the frame), through the window thread: ours "
            f"{median([r['ours_us'] for r in runs]):.0f} us / the same area's new 32-bit pixels written into "
            f"shared memory + XShmPutImage + XSync {median([r['ready_us'] for r in runs]):.0f} us; median of "
            f"{len(runs)} runs, each run {min(ratios):.2f}x to {max(ratios):.2f}x",
            f"{median(ratios):.2f}x", "<= 1.5x", median(ratios) <= 1.5)
    if not xlib_runs:
        return
    for name, label in (("BM_PresentFrame", "full frame"), ("BM_PresentAfterShape", "after one new shape")):
        sdl = median([r["ours_us"] for r in every(sdl_runs, name)])
        xlib = median([r["ours_us"] for r in every(xlib_runs, name)])
        ready = median([r["ready_us"] for r in every(xlib_runs, name)])
        row(f"Xlib presenter, 30-bit screen, {label}: {xlib:.0f} us (its limit {ready:.0f} us) / "
            f"SDL's window surface, 24-bit, {sdl:.0f} us; medians of {len(every(xlib_runs, name))} runs each, "
            f"in alternate rounds",
            f"{xlib / sdl:.2f}x", "<= 1.5x", xlib / sdl <= 1.5)


def info_row(what, figure):
    print(f"| {what} | {figure} |  |  |")


# The cross builds' presents: (option, the build as the rows name it, the peer of the
# platform for a rectangle and for the whole frame, the figures' names).
CROSS = (
    ("wine", "Windows build under Wine (Wine over Xvfb, not Windows)",
     "SetDIBitsToDevice of a ready 32-bit DIB of the same rectangle",
     "SetDIBitsToDevice of a ready 32-bit 800x600 DIB",
     dict(share="shape_share", ours="shape_ours_us", whole="shape_whole_us", peer="shape_peer_us",
          by_whole="shape_ratio_whole", by_peer="shape_ratio_peer", frame="frame_ours_us",
          frame_peer="frame_peer_us", by_frame_peer="frame_ratio_peer", samples="samples", rounds="rounds")),
    ("web", "web build in headless Chromium",
     "putImageData of a ready ImageData of the same rectangle",
     "putImageData of a ready 800x600 ImageData",
     dict(share="share", ours="shapeOursUs", whole="shapeWholeUs", peer="shapePeerUs",
          by_whole="shapeRatioWhole", by_peer="shapeRatioPeer", frame="frameOursUs",
          frame_peer="framePeerUs", by_frame_peer="frameRatioPeer", samples="samples", rounds="rounds")),
)


def cross_present_rows(sources):
    """The presents of the Windows and web builds, each beside the same backend presenting
    the whole frame and beside the platform's own put of ready pixels, alternately in every
    iteration of one run. `sources` maps an option to its figures' file, or to why there is
    none ("skipped: ..." or "failed: ...")."""
    for option, build, rect_peer, frame_peer, k in CROSS:
        source = sources.get(option, "skipped: not asked for")
        if source.startswith(("skipped:", "failed:")):
            failed = source.startswith("failed:")
            print(f"| {build}: presents {source} |  |  | {'NO' if failed else ''} |")
            continue
        v = {key.split(".", 1)[1]: float(value) for key, value in
             (line.split() for line in open(source) if line.startswith("present."))}
        f = {name: v[key] for name, key in k.items()}
        row(f"{build}, present after one new shape ({f['share'] * 100:.1f} % of the frame): ours "
            f"{f['ours']:.0f} us / the same backend presenting the whole frame {f['whole']:.0f} us",
            f"{f['by_whole']:.2f}x", "< 1x", f["by_whole"] < 1)
        info_row(f"{build}, present after one new shape: ours {f['ours']:.0f} us / {rect_peer} "
                 f"{f['peer']:.0f} us", f"{f['by_peer']:.2f}x")
        info_row(f"{build}, full-frame present: ours {f['frame']:.0f} us / {frame_peer} {f['frame_peer']:.0f} us "
                 f"({f['samples']:.0f} iterations in {f['rounds']:.0f} rounds"
                 + (f", the page's clock in steps of {v['clockStepUs']:.0f} us" if "clockStepUs" in v else "")
                 + ")", f"{f['by_frame_peer']:.2f}x")
        if "empty_us" in v:
            info_row(f"{build}, a present with nothing changed: the hand-off to the window thread and back",
                     f"{v['empty_us']:.0f} us")


def main(*args):
    sources = dict(a[2:].split("=", 1) for a in args if a.startswith("--"))
    main_table(*[a for a in args if not a.startswith("--")])
    cross_present_rows(sources)


def main_table(draw_json, command_json, live_txt, default_json=None, *present_json):
    d, c, l = medians(draw_json), medians(command_json), live(live_txt)
    half = len(present_json) // 2
    default = medians(default_json) if default_json else None
    t = lambda name: d[name]["ms"]
    print("| measured | figure | goal | met |")
    print("|---|---|---|---|")
    drawing_rows(d, default)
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
    convert, portable = d["BM_ConvertFrame/0"], d["BM_ConvertFrame/1"]
    row(f"convert one 800x600 frame to 32-bit pixels ({convert['label']}; portable loop "
        f"{portable['ms'] * 1000:.0f} us)", f"{convert['ms'] * 1000:.0f} us", "< 150 us", convert["ms"] < 0.15)
    present_rows(present_json[:half], present_json[half:])
    row("command b, presented", f"{c['BM_Command_b']['ms']:.2f} ms", "", True)
    for key, label in (("D", "D over 10,000 shapes"), ("B", "B over 10,000 mixed shapes")):
        r = c[f"BM_RedrawOver10000/{key}"]
        row(f"{label}: drawn {r['drawn_ms']:.1f} ms, presented", f"{r['presented_ms']:.1f} ms", "", True)
    row("W releasing 100,000 shapes, presented", f"{c['BM_Command_W_100000']['ms']:.2f} ms", "", True)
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
    runs = l["live.startup_runs"]
    row(f"start to window with banner, median of {runs:.0f}", f"{l['live.startup_ms_median']:.1f} ms",
        "< 150 ms", l["live.startup_ms_median"] < 150)
    ratio = l["live.startup_ratio_median"]
    row(f"start to banner: ours {l['live.startup_ms_median']:.1f} ms / a bare SDL2 800x600 window "
        f"{l['live.peer_startup_ms_median']:.1f} ms (median of {runs:.0f} pairs in turns, every pair "
        f"counted: {l['live.startup_ratio_min']:.2f}x to {l['live.startup_ratio_max']:.2f}x)", f"{ratio:.2f}x",
        "<= 1.5x", ratio <= 1.5)
    peak = l["live.peak_memory_ratio_median"]
    row(f"peak memory at the banner: ours {l['live.peak_memory_mb_median']:.1f} MB / the bare window "
        f"{l['live.peer_peak_memory_mb_median']:.1f} MB", f"{peak:.2f}x", "", True)


if __name__ == "__main__":
    main(*sys.argv[1:])
