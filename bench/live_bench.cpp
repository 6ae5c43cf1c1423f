// The running program in a real X window: start-up time, processor time while it
// waits, and the time from a key press to the new picture on the screen.
#include "xprogram.h"

#include <X11/extensions/Xdamage.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <poll.h>
#include <fstream>
#include <random>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

double ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

double percentile(std::vector<double> v, double p) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[std::min(v.size() - 1, (size_t)(p / 100.0 * (double)v.size()))];
}

// Processor time of a process so far, in seconds: the time on a CPU that the
// scheduler counts for each of its threads, in nanoseconds.
double cpuSeconds(pid_t pid) {
    const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    double total = 0;
    for (const auto &task : std::filesystem::directory_iterator(tasks)) {
        std::ifstream stat(task.path() / "schedstat");
        double onCpuNs = 0;
        if (stat >> onCpuNs) total += onCpuNs / 1e9;
    }
    return total;
}

void pressKey(Program &p, KeySym sym) {
    const KeyCode code = XKeysymToKeycode(p.display, sym);
    XTestFakeKeyEvent(p.display, code, True, 0);
    XTestFakeKeyEvent(p.display, code, False, 0);
    XFlush(p.display);
}

// Reports of the window's drawing, so that the time a new picture reaches the screen is
// taken when the X server has it, not at the end of a 3 ms screen capture.
struct DamageWatch {
    Display *display = nullptr;
    Damage damage = 0;
    int eventBase = 0;

    bool open(Display *d, Window w) {
        int errorBase = 0;
        if (!XDamageQueryExtension(d, &eventBase, &errorBase)) return false;
        display = d;
        damage = XDamageCreate(d, w, XDamageReportNonEmpty);
        return true;
    }

    // Forgets what was drawn so far; the next drawing reports again.
    void reset() {
        XSync(display, False);
        drain();
        XDamageSubtract(display, damage, None, None);
        XSync(display, False);
        drain();
    }

    // Waits for a report until the deadline; true when one came.
    bool next(Clock::time_point deadline) {
        for (;;) {
            if (drain()) return true;
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - Clock::now());
            if (left.count() <= 0) return false;
            pollfd fd{ConnectionNumber(display), POLLIN, 0};
            poll(&fd, 1, (int)left.count());
        }
    }

    // Takes every queued event; true when one of them reported drawing.
    bool drain() {
        bool drawn = false;
        while (XPending(display)) {
            XEvent event;
            XNextEvent(display, &event);
            if (event.type == eventBase + XDamageNotify) drawn = true;
        }
        return drawn;
    }
};

// The time from `sent` until the picture differs from `before`: the first drawing
// report after which a capture shows a change.
std::optional<double> newPictureAfter(Program &p, DamageWatch &watch, const std::string &before,
                                      Clock::time_point sent) {
    const auto deadline = sent + std::chrono::milliseconds(500);
    while (watch.next(deadline)) {
        const auto seen = Clock::now();
        XDamageSubtract(p.display, watch.damage, None, None);
        if (p.captureRaw() != before) return ms(seen - sent);
    }
    return std::nullopt;
}

// The peak resident memory of a running process, in MB (VmHWM); 0 when unknown.
double peakMemoryMb(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string key;
    double kb = 0;
    while (status >> key)
        if (key == "VmHWM:" && status >> kb) return kb / 1024.0;
    return 0;
}

// One start: from starting the process to pixels in its banner's band on the screen,
// and its peak memory once the picture has settled.
struct Start {
    double ms = 0, peakMb = 0;
};

std::optional<Start> startOnce(const char *path, const char *launcher) {
    Program p;
    p.launcher = launcher;
    if (!p.start(path)) {
        fprintf(stderr, "live_bench: %s said: %s\n", path, p.stderrText().c_str());
        return std::nullopt;
    }
    const Start s{ms(p.bannerSeen - p.started), peakMemoryMb(p.pid)};
    p.key("Q");
    p.waitExit(5000);
    return s;
}

double median(std::vector<double> v) { return percentile(std::move(v), 50); }

// The start-up figures; the peer's only when it was measured.
void printStartups(const std::vector<double> &startups, const std::vector<double> &peaks,
                   const std::vector<double> &peerStartups, const std::vector<double> &ratios,
                   const std::vector<double> &peerPeaks, const std::vector<double> &peakRatios) {
    printf("live.startup_ms_median %.1f\n", percentile(startups, 50));
    printf("live.startup_ms_max %.1f\n", percentile(startups, 100));
    printf("live.startup_runs %zu\n", startups.size());
    printf("live.peak_memory_mb_median %.1f\n", median(peaks));
    if (peerStartups.empty()) return;
    printf("live.peer_startup_ms_median %.1f\n", median(peerStartups));
    printf("live.startup_ratio_median %.3f\n", median(ratios));
    printf("live.startup_ratio_min %.3f\n", percentile(ratios, 0));
    printf("live.startup_ratio_max %.3f\n", percentile(ratios, 100));
    printf("live.peer_peak_memory_mb_median %.1f\n", median(peerPeaks));
    printf("live.peak_memory_ratio_median %.3f\n", median(peakRatios));
    fflush(stdout);
}

} // namespace

// Usage: live_bench [--startup-only] [PROGRAM [LAUNCHER [HELPER_PID]]]: this build's
// program, or another one run as LAUNCHER PROGRAM (the Windows build under Wine); the
// processor time of HELPER_PID (the Wine server) is measured over the same wait.
// --startup-only measures the starts and nothing after them.
int main(int argc, char **argv) {
    const bool startupOnly = argc > 1 && strcmp(argv[1], "--startup-only") == 0;
    if (startupOnly) argc--, argv++;
    const char *path = argc > 1 ? argv[1] : BW_PROGRAM;
    const char *launcher = argc > 2 ? argv[2] : nullptr;
    const pid_t helper = argc > 3 ? (pid_t)atoi(argv[3]) : 0;
    auto start = [&](Program &p) {
        p.launcher = launcher;
        return p.start(path);
    };

    // Start-up: from starting the process to its banner on the screen. On Linux each
    // start of ours is paired with one of the bare SDL2 window, in turns (ours first,
    // then the other way round), so that a slow phase of the machine weighs on both.
    const bool withPeer = launcher == nullptr;
    const int starts = withPeer ? 16 : 10;
    std::vector<double> startups, peerStartups, ratios, peaks, peerPeaks, peakRatios;
    for (int i = 0; i < starts; i++) {
        std::optional<Start> ours, peer;
        if (withPeer && i % 2 == 1) peer = startOnce(BW_BARE_WINDOW, nullptr);
        ours = startOnce(path, launcher);
        if (withPeer && i % 2 == 0) peer = startOnce(BW_BARE_WINDOW, nullptr);
        if (!ours || (withPeer && !peer)) {
            fprintf(stderr, "live_bench: %s did not show its window with pixels in the banner\n",
                    ours ? "the bare window" : "the program");
            return 1;
        }
        startups.push_back(ours->ms);
        peaks.push_back(ours->peakMb);
        if (!withPeer) continue;
        peerStartups.push_back(peer->ms);
        peerPeaks.push_back(peer->peakMb);
        ratios.push_back(ours->ms / peer->ms);
        peakRatios.push_back(ours->peakMb / peer->peakMb);
    }

    printStartups(startups, peaks, peerStartups, ratios, peerPeaks, peakRatios);
    if (startupOnly) return 0;

    Program p;
    if (!start(p)) return 1;
    XSetInputFocus(p.display, p.window, RevertToParent, CurrentTime);
    XSync(p.display, False);

    // Waiting: 10 seconds with no key.
    std::this_thread::sleep_for(std::chrono::seconds(1));
    const double cpuBefore = cpuSeconds(p.pid);
    const double helperBefore = helper > 0 ? cpuSeconds(helper) : 0;
    const auto idleStart = Clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(10));
    const double idleSeconds = ms(Clock::now() - idleStart) / 1000.0;
    const double idleShare = (cpuSeconds(p.pid) - cpuBefore) / idleSeconds * 100.0;
    const double helperShare =
        helper > 0 ? (cpuSeconds(helper) - helperBefore) / idleSeconds * 100.0 : 0;

    // Key to picture: b adds a shape, w wipes it; each changes the picture.
    std::vector<double> latencies;
    std::mt19937 gen(7);
    std::uniform_int_distribution<int> pause(10, 90); // spread the presses over the poll phase
    int unchanged = 0;
    DamageWatch watch;
    if (!watch.open(p.display, p.window)) {
        fprintf(stderr, "live_bench: the X server has no DAMAGE extension\n");
        return 1;
    }
    for (int i = 0; i < 240; i++) {
        const std::string before = p.captureRaw();
        watch.reset();
        const auto sent = Clock::now();
        pressKey(p, i % 2 == 0 ? XK_b : XK_w);
        if (const auto latency = newPictureAfter(p, watch, before, sent))
            latencies.push_back(*latency);
        else
            unchanged++;
        std::this_thread::sleep_for(std::chrono::milliseconds(pause(gen)));
    }
    p.key("Q");
    const int status = p.waitExit(5000);

    printf("live.idle_cpu_percent %.3f\n", idleShare);
    if (helper > 0) printf("live.idle_cpu_percent_helper %.3f\n", helperShare);
    printf("live.key_latency_ms_median %.1f\n", percentile(latencies, 50));
    printf("live.key_latency_ms_p99 %.1f\n", percentile(latencies, 99));
    printf("live.key_latency_samples %zu\n", latencies.size());
    printf("live.key_presses_without_change %d\n", unchanged);
    printf("live.exit_status %d\n", status);
    return status == 0 ? 0 : 1;
}
