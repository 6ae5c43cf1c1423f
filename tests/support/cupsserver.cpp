/*
 * Runs a private CUPS server with a cups-pdf printer for a test and measures what comes out.
 * startCupsServer clears what ended test processes left, makes a folder and configuration, forks
 * cupsd, waits for its socket and adds the queue with lpadmin; stopCupsServer undoes this, also
 * after a start that failed halfway. Once a job is sent, waitForPrintedFile gives the path of the
 * PDF and measurePrintedPicture finds the ink on its first page. CupsServer carries the paths and
 * the pid between these calls. Folder and file names hold the test's pid, by which a later run
 * tells leftovers from the files of live tests.
 */
#include "cupsserver.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <thread>
#include <vector>
#include <fcntl.h>
#include <sys/prctl.h>
#include <unistd.h>
#include <sys/wait.h>

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

constexpr const char *kCupsd = "/usr/sbin/cupsd";
constexpr const char *kCupsPdfBackend = "/usr/lib/cups/backend/cups-pdf";
constexpr const char *kCupsPdfPpd = "/usr/share/ppd/cups-pdf/CUPS-PDF_opt.ppd";

bool writeFile(const std::string &path, const std::string &text) {
    std::ofstream out(path);
    out << text;
    return (bool)out;
}

// What can be read of `path`: a /proc file of a process that ends meanwhile fails to
// read (ESRCH), which the stream's insertion takes as the end, where an iterator over
// the buffer would throw.
std::string readFile(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Keeps the server's spool, state, logs and socket inside its own folder, so it shares none of
// them with a system CUPS. Only the printer's configuration lies outside, in /etc/cups.
bool writeConfiguration(const CupsServer &s) {
    const std::string &d = s.folder;
    for (const char *sub : {"spool", "cache", "state", "logs", "ppd", "out"})
        fs::create_directories(d + "/" + sub);
    // create_directories obeys the umask; this opens the folder to a writer that does not run as
    // root.
    fs::permissions(d + "/out", fs::perms::all);
    return writeFile(d + "/cupsd.conf", "Listen " + s.socket + "\n"
                                        "Browsing No\nDefaultAuthType None\nWebInterface No\n"
                                        "LogLevel warn\n<Location />\n  Order allow,deny\n"
                                        "  Allow all\n</Location>\n") &&
           writeFile(d + "/cups-files.conf",
                     "ServerRoot " + d + "\nRequestRoot " + d + "/spool\nCacheDir " + d +
                         "/cache\nStateDir " + d + "/state\nTempDir " + d + "/spool\n" +
                         "AccessLog " + d + "/logs/access_log\nErrorLog " + d +
                         "/logs/error_log\nPageLog " + d + "/logs/page_log\n") &&
           writeFile(s.printerConfig, "Out " + s.output + "\nAnonDirName " + s.output +
                                          "\nLabel 0\nLog " + d + "/logs\n");
}

// True once the socket file exists, false on timeout or as soon as cupsd has exited. In the latter
// case waitpid has already reaped the child, so the waitpid in stopCupsServer fails at once
// instead of waiting.
bool waitForSocket(const CupsServer &s, int timeoutMs) {
    const auto end = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (Clock::now() < end) {
        std::error_code e;
        if (fs::exists(s.socket, e)) return true;
        int status;
        if (waitpid(s.pid, &status, WNOHANG) == s.pid) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

// The owner's pid in a name "<prefix>-<pid>." or "<prefix><pid>.", or 0.
pid_t ownerIn(const std::string &name, const std::string &prefix) {
    if (name.rfind(prefix, 0) != 0) return 0;
    char *end = nullptr;
    const long pid = strtol(name.c_str() + prefix.size(), &end, 10);
    // With the prefix "bw-cups-", "bw-cups-4711.aB3xYz" gives 4711. A name with no digits after
    // the prefix, or with anything but a dot after them, gives 0 and is left alone.
    return pid > 0 && end != nullptr && *end == '.' ? (pid_t)pid : 0;
}

// Signal 0 only asks whether the process exists. EPERM means it does, under another user, so only
// ESRCH counts as ended; a pid that was used again keeps its leftovers for a later run.
bool hasEnded(pid_t pid) { return kill(pid, 0) != 0 && errno == ESRCH; }

// The entries of `folder` named for an owner (after `prefix`) that has ended.
std::vector<fs::path> ofEndedOwners(const fs::path &folder, const std::string &prefix) {
    std::vector<fs::path> found;
    std::error_code e;
    for (const auto &entry : fs::directory_iterator(folder, e)) {
        const pid_t owner = ownerIn(entry.path().filename().string(), prefix);
        if (owner != 0 && hasEnded(owner)) found.push_back(entry.path());
    }
    return found;
}

// Ends every cupsd whose configuration is in one of `folders`.
void endServersIn(const std::vector<fs::path> &folders) {
    std::error_code e;
    for (const auto &process : fs::directory_iterator("/proc", e)) {
        const std::string command = readFile((process.path() / "cmdline").string());
        // startCupsServer passes plain "cupsd" as argument 0, so a server started by its full path
        // does not match here. The folder in its -c argument then decides whose it is.
        if (command.rfind("cupsd", 0) != 0) continue;
        for (const fs::path &folder : folders)
            if (command.find(folder.string() + "/") != std::string::npos)
                kill((pid_t)atoi(process.path().filename().c_str()), SIGKILL);
    }
}

// What a killed test process left: its servers, their folders and cups-pdf's files.
void removeLeftServers() {
    const std::vector<fs::path> folders = ofEndedOwners(fs::temp_directory_path(), "bw-cups-");
    // Servers go before their folders: they are found through the folder names, so one that
    // outlived its folder would never be found again.
    endServersIn(folders);
    std::error_code e;
    for (const fs::path &folder : folders) fs::remove_all(folder, e);
    for (const fs::path &config : ofEndedOwners("/etc/cups", "cups-pdf-bwtest")) fs::remove(config, e);
}

} // namespace

std::string makeOwnedTempFolder(const std::string &prefix) {
    std::error_code e;
    for (const fs::path &left : ofEndedOwners(fs::temp_directory_path(), prefix + "-"))
        fs::remove_all(left, e);
    std::string pattern =
        (fs::temp_directory_path() / (prefix + "-" + std::to_string(getpid()) + ".XXXXXX")).string();
    // mkdtemp replaces the X's in place, so the pattern becomes the real path; an empty string
    // means failure.
    return mkdtemp(pattern.data()) ? pattern : std::string();
}

bool startCupsServer(CupsServer &s, std::string &why) {
    if (geteuid() != 0) {
        why = "the cups-pdf printer runs only under a CUPS server started as root";
        return false;
    }
    for (const char *needed : {kCupsd, kCupsPdfBackend, kCupsPdfPpd, "/usr/sbin/lpadmin"})
        if (access(needed, F_OK) != 0) {
            why = std::string(needed) + " is missing (packages cups, printer-driver-cups-pdf)";
            return false;
        }
    removeLeftServers();
    s.folder = makeOwnedTempFolder("bw-cups");
    if (s.folder.empty()) {
        why = "no temporary folder";
        return false;
    }
    // mkdtemp gives access to the owner only; processes under other users must be able to pass
    // through to the output folder.
    fs::permissions(s.folder, fs::perms::owner_all | fs::perms::group_read |
                                  fs::perms::group_exec | fs::perms::others_read |
                                  fs::perms::others_exec);
    s.socket = s.folder + "/cups.sock";
    s.output = s.folder + "/out";
    // The tag stands both in the configuration's file name and in the device address
    // cups-pdf:/<tag> below, which ties the queue to this file; the two must stay equal.
    const std::string tag = "bwtest" + std::to_string(getpid());
    s.printer = "pdf";
    s.printerConfig = "/etc/cups/cups-pdf-" + tag + ".conf";
    if (!writeConfiguration(s)) {
        why = "cannot write the server's configuration";
        stopCupsServer(s);
        return false;
    }
    const pid_t test = getpid();
    s.pid = fork();
    if (s.pid == 0) {
        // A new session makes cupsd the leader of its own process group, which lets stopCupsServer
        // signal it and its children through the negative pid without hitting the test.
        setsid();
        // Ends with the test's thread that started it, also when the test is killed.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        // If the test ended between fork and prctl, the death signal would never come; a changed
        // parent shows that.
        if (getppid() != test) _exit(127);
        const int null = open("/dev/null", O_WRONLY);
        if (null >= 0) dup2(null, 1);
        execl(kCupsd, "cupsd", "-f", "-c", (s.folder + "/cupsd.conf").c_str(), "-s",
              (s.folder + "/cups-files.conf").c_str(), (char *)nullptr);
        // Reached only when execl fails. _exit keeps the child from running the test's exit
        // handlers or flushing its copied buffers.
        _exit(127);
    }
    if (s.pid < 0 || !waitForSocket(s, 10000)) {
        // The log must be read before stopCupsServer deletes the folder it is in.
        why = "cupsd did not start: " + readFile(s.folder + "/logs/error_log");
        stopCupsServer(s);
        return false;
    }
    // The first lpadmin adds the queue, enabled and accepting jobs; the second, run only if that
    // worked, makes it the default.
    const std::string lpadmin = "timeout 20 /usr/sbin/lpadmin -h " + s.socket + " -p " + s.printer +
                                " -E -v cups-pdf:/" + tag + " -P " + kCupsPdfPpd +
                                " -o media-default=A4 -o print-scaling-default=none 2>/dev/null" +
                                " && timeout 20 /usr/sbin/lpadmin -h " + s.socket + " -d " +
                                s.printer;
    if (system(lpadmin.c_str()) != 0) {
        why = "lpadmin could not add the printer";
        stopCupsServer(s);
        return false;
    }
    return true;
}

// Asks the whole group to end, gives cupsd five seconds, then kills it. It also copes with a start
// that never forked, as a pid of 0 or less skips the signals.
void stopCupsServer(CupsServer &s) {
    if (s.pid > 0) {
        kill(-s.pid, SIGTERM);
        int status;
        const auto end = Clock::now() + std::chrono::seconds(5);
        // 0 means still running; the pid means just reaped, and -1 that it was reaped before.
        while (waitpid(s.pid, &status, WNOHANG) == 0) {
            if (Clock::now() > end) {
                kill(-s.pid, SIGKILL);
                waitpid(s.pid, &status, 0);
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        kill(-s.pid, SIGKILL); // the backends and filters it left, if any
    }
    s.pid = -1;
    std::error_code e;
    if (!s.printerConfig.empty()) fs::remove(s.printerConfig, e);
    if (!s.folder.empty()) fs::remove_all(s.folder, e);
    s.folder.clear();
}

// Returns the first finished PDF in directory order, or an empty string on timeout. The file lies
// in the server's folder, so use it before stopCupsServer.
std::string waitForPrintedFile(const CupsServer &s, int timeoutMs) {
    const auto end = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (Clock::now() < end) {
        std::error_code e;
        for (const auto &entry : fs::directory_iterator(s.output, e)) {
            // cups-pdf writes elsewhere and moves the finished file in; checked anyway.
            const std::string text = readFile(entry.path());
            if (entry.path().extension() == ".pdf" && text.find("%%EOF") != std::string::npos)
                return entry.path();
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return {};
}

bool measurePrintedPicture(const std::string &pdf, int dpi, double &widthInches,
                           double &heightInches, double &dark, std::string &why,
                           double *offsetX, double *offsetY) {
    const std::string prefix = pdf + ".page";
    const std::string command = "timeout 60 pdftoppm -gray -singlefile -f 1 -l 1 -r " +
                                std::to_string(dpi) + " '" + pdf + "' '" + prefix + "'";
    if (system(command.c_str()) != 0) {
        why = "pdftoppm could not render " + pdf;
        return false;
    }
    const std::string image = readFile(prefix + ".pgm");
    std::error_code e;
    fs::remove(prefix + ".pgm", e);
    std::istringstream header(image);
    std::string magic;
    int w = 0, h = 0, maxValue = 0;
    header >> magic >> w >> h >> maxValue;
    // One whitespace character separates the header from the pixels, hence the 1.
    const size_t start = (size_t)header.tellg() + 1;
    if (magic != "P5" || w <= 0 || h <= 0 || maxValue != 255 || image.size() < start + (size_t)w * h) {
        why = "pdftoppm gave no greyscale image";
        return false;
    }
    const unsigned char *px = (const unsigned char *)image.data() + start;
    // The box starts inside out, so the first inked pixel sets all four edges and x1 stays -1 on a
    // blank page. Values from 250 up count as paper.
    int x0 = w, x1 = -1, y0 = h, y1 = -1;
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++)
            if (px[(size_t)y * w + x] < 250) {
                x0 = std::min(x0, x), x1 = std::max(x1, x);
                y0 = std::min(y0, y), y1 = std::max(y1, y);
            }
    if (x1 < 0) {
        why = "the page is blank";
        return false;
    }
    size_t black = 0;
    for (int y = y0; y <= y1; y++)
        for (int x = x0; x <= x1; x++) black += px[(size_t)y * w + x] < 128;
    // Both edges are inside the box, hence the 1: at 100 dpi, columns 100 to 299 make 200 pixels,
    // or 2 inches.
    widthInches = (double)(x1 - x0 + 1) / dpi;
    heightInches = (double)(y1 - y0 + 1) / dpi;
    dark = (double)black / ((double)(x1 - x0 + 1) * (y1 - y0 + 1));
    // Distance of the box's centre from the page's, positive to the right: for those columns on a
    // page 827 wide, (200 - 413.5) / 100 = -2.135 inches.
    if (offsetX) *offsetX = ((x0 + x1 + 1) / 2.0 - w / 2.0) / dpi;
    if (offsetY) *offsetY = ((y0 + y1 + 1) / 2.0 - h / 2.0) / dpi;
    return true;
}
