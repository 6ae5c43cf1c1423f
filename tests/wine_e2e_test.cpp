// End-to-end tests of what only the Windows program's window has, under Wine in a real X
// server: the system menu's "Save image as..." through the standard Save dialog, also
// with a long name, and its print entries through the standard Print dialog on a
// cups-pdf printer of a private CUPS server. The menu and the dialogs are driven with
// the keyboard, as a person without a mouse would.
#include "core/backend.h" // kBgiPalette

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "cupsserver.h"
#include "programtest.h" // last: it brings in Xlib, whose macros clash with other headers

#include <X11/Xatom.h>
#include <X11/Xutil.h>

namespace {

namespace fs = std::filesystem;

uint32_t le32(const std::string &b, size_t at) {
    return (uint8_t)b[at] | (uint8_t)b[at + 1] << 8 | (uint8_t)b[at + 2] << 16 |
           (uint32_t)(uint8_t)b[at + 3] << 24;
}

// A BMP file of 8 bits per pixel with the 16 BGI colours, read as a Picture (palette
// indices, top row first); empty when the file is not one.
Picture readBmp(const fs::path &file, int &width, int &height) {
    std::ifstream in(file, std::ios::binary);
    const std::string b((std::istreambuf_iterator<char>(in)), {});
    if (b.size() < 54 || b[0] != 'B' || b[1] != 'M') return {};
    const uint32_t offset = le32(b, 10);
    width = (int)le32(b, 18);
    height = (int)le32(b, 22);
    if ((b[28] | b[29] << 8) != 8 || width <= 0 || height <= 0) return {};
    const size_t stride = ((size_t)width + 3) & ~(size_t)3;
    if (b.size() < offset + stride * (size_t)height) return {};
    Picture p((size_t)width * height);
    for (int y = 0; y < height; y++)
        for (int x = 0; x < width; x++) {
            const uint8_t index = (uint8_t)b[offset + stride * (size_t)(height - 1 - y) + x];
            const uint32_t rgb = le32(b, 54 + 4 * (size_t)index) & 0xFFFFFF;
            int colour = -1;
            for (int i = 0; i < 16; i++)
                if (kBgiPalette[i] == rgb) colour = i;
            p[(size_t)y * width + x] = colour;
        }
    return p;
}

// Keys to whichever window has the keyboard now (a menu, a dialog).
void keysToFocus(const std::string &keys) {
    const std::string command = "xdotool key --delay 30 " + keys;
    EXPECT_EQ(runCommand(command), 0) << command;
}

void typeToFocus(const std::string &text) {
    const std::string command = "xdotool type --delay 20 '" + text + "'";
    EXPECT_EQ(runCommand(command), 0) << command;
}

// Waits for a window with exactly this title to be on the screen; gives it, or 0.
Window waitForWindowNamed(const std::string &name, int timeoutMs) {
    const std::string command =
        "xdotool search --onlyvisible --name '^" + name + "$' 2>/dev/null";
    const auto end = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (Clock::now() < end) {
        FILE *found = popen(("timeout 10 " + command).c_str(), "r");
        unsigned long window = 0;
        const bool read = found != nullptr && fscanf(found, "%lu", &window) == 1;
        if (found) pclose(found);
        if (read && window != 0) return (Window)window;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return 0;
}

// Whether no window with exactly this title is on the screen within timeoutMs.
bool goneWithin(const std::string &name, int timeoutMs) {
    const auto end = Clock::now() + std::chrono::milliseconds(timeoutMs);
    do {
        if (waitForWindowNamed(name, 1) == 0) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    } while (Clock::now() < end);
    return false;
}

// The pixels of a window, or empty when it cannot be read.
std::string windowPixels(Display *display, Window w) {
    XWindowAttributes a;
    if (!XGetWindowAttributes(display, w, &a) || a.map_state != IsViewable) return {};
    XImage *image = XGetImage(display, w, 0, 0, (unsigned)a.width, (unsigned)a.height, AllPlanes, ZPixmap);
    if (image == nullptr) return {};
    std::string bytes(image->data, (size_t)image->bytes_per_line * image->height);
    XDestroyImage(image);
    return bytes;
}

// Waits until a window shows a drawn picture (not of one colour) that stays the same
// for 100 ms: a menu that has drawn its entries and its highlight, a dialog its
// controls and its list.
bool waitForDrawn(Display *display, Window w, int timeoutMs) {
    const auto end = Clock::now() + std::chrono::milliseconds(timeoutMs);
    std::string before = windowPixels(display, w);
    while (Clock::now() < end) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        const std::string now = windowPixels(display, w);
        const bool oneColour = now.size() >= 4 &&
                               now.find_first_not_of(now.substr(0, 4)) == std::string::npos;
        if (!now.empty() && now == before && !oneColour) return true;
        before = now;
    }
    return false;
}

// Waits for a popup of the program (a menu: an override-redirect window of its process)
// to be on the screen; gives it, or 0.
Window waitForPopup(Program &program, int timeoutMs) {
    Atom pidAtom = XInternAtom(program.display, "_NET_WM_PID", False);
    const auto end = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (Clock::now() < end) {
        Window root, parent, *children = nullptr;
        unsigned count = 0;
        Window found = 0;
        XQueryTree(program.display, DefaultRootWindow(program.display), &root, &parent, &children,
                   &count);
        for (unsigned i = 0; i < count && !found; i++) {
            XWindowAttributes a;
            Atom type;
            int format;
            unsigned long items, after;
            unsigned char *data = nullptr;
            if (XGetWindowAttributes(program.display, children[i], &a) && a.override_redirect &&
                a.map_state == IsViewable &&
                XGetWindowProperty(program.display, children[i], pidAtom, 0, 1, False,
                                   XA_CARDINAL, &type, &format, &items, &after, &data) == Success &&
                data != nullptr && items == 1 && *(unsigned long *)data == (unsigned long)program.pid)
                found = children[i];
            if (data) XFree(data);
        }
        if (children) XFree(children);
        if (found) return found;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return 0;
}

bool waitForFile(const fs::path &file, int timeoutMs) {
    const auto end = Clock::now() + std::chrono::milliseconds(timeoutMs);
    std::error_code error;
    uintmax_t size = 0;
    while (Clock::now() < end) {
        // Written in one go: the full size means the whole file.
        if (fs::exists(file, error) && (size = fs::file_size(file, error)) >= 54 + 64 + 800 * 600)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

using WineWindow = ProgramTest;

TEST_F(WineWindow, SystemMenuSavesThePictureThroughTheSaveDialog) {
    program.pressAndSettle("e");
    program.pressAndSettle("b");
    const Picture shown = program.pressAndSettle("D");

    const fs::path dir = fs::temp_directory_path() / ("bw-wine-save-" + std::to_string(getpid()));
    fs::remove_all(dir);
    ASSERT_TRUE(fs::create_directory(dir));
    const fs::path file = dir / "picture.bmp";

    program.key("alt+space"); // the system menu, its first entry highlighted
    const Window menu = waitForPopup(program, 10000);
    ASSERT_NE(menu, 0u) << "the system menu did not open";
    ASSERT_TRUE(waitForDrawn(program.display, menu, 10000)) << "the system menu was never drawn";
    keysToFocus("Up Up Up Up Return"); // "Save image as...", above the three print entries
    const Window dialog = waitForWindowNamed("Save As", 10000);
    ASSERT_NE(dialog, 0u) << "the Save dialog did not open";
    // Under Wine the X focus stays on the program's window, the keys going on to the
    // dialog inside Wine: the dialog takes them once it has drawn itself.
    ASSERT_TRUE(waitForDrawn(program.display, dialog, 10000)) << "the Save dialog was never drawn";
    keysToFocus("ctrl+a");
    std::string windowsPath = "Z:" + file.string(); // Wine's drive for the whole file system
    for (char &c : windowsPath)
        if (c == '/') c = '\\';
    typeToFocus(windowsPath);
    keysToFocus("Return");
    ASSERT_TRUE(waitForFile(file, 10000)) << "nothing saved at " << file;

    int width = 0, height = 0;
    const Picture saved = readBmp(file, width, height);
    EXPECT_EQ(width, 800);
    EXPECT_EQ(height, 600);
    EXPECT_EQ(saved, shown) << "the file holds the picture on the screen";
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1)
        << "the picture alone, nothing left behind";
    const Picture notice = waitForNotice(program, shown);
    ASSERT_FALSE(notice.empty()) << "no notice said where the picture went";
    keepShot(notice, "notice-save-as-wine.png");
    EXPECT_EQ(waitForNotice(program, shown, false), shown) << "the notice goes, the picture as it was";

    program.key("Escape");
    EXPECT_EQ(program.waitExit(5000), 0);
    // The dialog's look at the drives may leave a notice of Wine's own; nothing else.
    std::istringstream errors(program.stderrText());
    for (std::string line; std::getline(errors, line);)
        EXPECT_EQ(line.rfind("wine: ", 0), 0u) << "on standard error: " << line;
    fs::remove_all(dir);
}

// F12 under Wine: the picture saved in the working folder, and the notice over the
// picture saying where, which the file never holds.
TEST(WineF12, SavesThePictureAndSaysWhereInANotice) {
    if (getenv("DISPLAY") == nullptr) GTEST_SKIP() << "needs an X display";
    const fs::path dir = fs::temp_directory_path() / ("bw-wine-f12-" + std::to_string(getpid()));
    fs::remove_all(dir);
    ASSERT_TRUE(fs::create_directory(dir));
    Program program;
    program.launcher = BW_LAUNCHER;
    program.inChild = [&] {
        if (chdir(dir.c_str()) != 0) _exit(126);
    };
    ASSERT_TRUE(program.start(programPath())) << "the window did not appear";
    program.releaseCapsLock();
    const Picture shown = program.pressAndSettle("b");
    program.key("F12");
    const Picture notice = waitForNotice(program, shown);
    ASSERT_FALSE(notice.empty()) << "no notice after F12";
    keepShot(notice, "notice-f12-wine.png");
    const fs::path file = dir / "blotterwhimsey-1.bmp";
    ASSERT_TRUE(waitForFile(file, 10000)) << "nothing saved at " << file;
    int width = 0, height = 0;
    EXPECT_EQ(readBmp(file, width, height), shown) << "the file has no notice";
    EXPECT_EQ(waitForNotice(program, shown, false), shown) << "the notice goes by itself";
    program.key("Escape");
    EXPECT_EQ(program.waitExit(5000), 0);
    fs::remove_all(dir);
}

// Opens the system menu and takes the entry `up` places above its end.
void systemMenuEntry(Program &program, int up) {
    program.key("alt+space");
    const Window menu = waitForPopup(program, 10000);
    ASSERT_NE(menu, 0u) << "the system menu did not open";
    ASSERT_TRUE(waitForDrawn(program.display, menu, 10000)) << "the system menu was never drawn";
    std::string keys;
    for (int i = 0; i < up; i++) keys += "Up ";
    keysToFocus(keys + "Return");
}

// Types a full path into the Save dialog and presses Return.
void typeIntoSaveDialog(Program &program, const fs::path &file) {
    systemMenuEntry(program, 4);
    const Window dialog = waitForWindowNamed("Save As", 10000);
    ASSERT_NE(dialog, 0u) << "the Save dialog did not open";
    ASSERT_TRUE(waitForDrawn(program.display, dialog, 10000)) << "the Save dialog was never drawn";
    keysToFocus("ctrl+a");
    std::string windowsPath = "Z:" + file.string();
    for (char &c : windowsPath)
        if (c == '/') c = '\\';
    typeToFocus(windowsPath);
    keysToFocus("Return");
}

// A folder of nested 40-character names whose path is at least `length` long.
fs::path deepFolder(const fs::path &top, size_t length) {
    fs::path dir = top;
    while (dir.string().size() < length) dir /= std::string(40, 'd');
    fs::create_directories(dir);
    return dir;
}

// Clicks the OK button of the box titled "Error", centred at its foot, as a user would
// (without a window manager the box does not get the keyboard); false if it stays.
bool answerErrorBox(Program &program, Window box) {
    // A box over the dialog does not hold still for waitForDrawn: drawn is enough.
    const auto end = Clock::now() + std::chrono::seconds(10);
    for (std::string pixels; Clock::now() < end; std::this_thread::sleep_for(std::chrono::milliseconds(50))) {
        pixels = windowPixels(program.display, box);
        if (pixels.size() >= 4 && pixels.find_first_not_of(pixels.substr(0, 4)) != std::string::npos) break;
    }
    EXPECT_EQ(runCommand("id=" + std::to_string(box) +
                         "; eval $(xdotool getwindowgeometry --shell $id);"
                         " xdotool mousemove --window $id $((WIDTH / 2)) $((HEIGHT - 20)) click 1"),
              0);
    return goneWithin("Error", 10000);
}

// Windows' form of a path of this file system, on Wine's drive for all of it.
std::string windowsPath(const fs::path &path) {
    std::string text = "Z:" + path.string();
    for (char &c : text)
        if (c == '/') c = '\\';
    return text;
}

// In the open Save dialog: goes into `folder` (typed, as a user would), then types `name`.
void typeNameInFolder(Program &program, const Window dialog, const fs::path &folder,
                      const std::string &name) {
    keysToFocus("ctrl+a");
    typeToFocus(windowsPath(folder));
    keysToFocus("Return");
    ASSERT_TRUE(waitForDrawn(program.display, dialog, 10000)) << "the dialog did not settle";
    keysToFocus("ctrl+a");
    typeToFocus(name);
    keysToFocus("Return");
}

Window openSaveDialog(Program &program) {
    systemMenuEntry(program, 4);
    const Window dialog = waitForWindowNamed("Save As", 10000);
    EXPECT_NE(dialog, 0u) << "the Save dialog did not open";
    if (dialog != 0) {
        EXPECT_TRUE(waitForDrawn(program.display, dialog, 10000)) << "never drawn";
    }
    return dialog;
}

struct LongName {
    fs::path folder;
    size_t pathLength; // with "Z:", the backslash and the ".bmp" the dialog adds
    bool saves;
};

// Types a name of each case's length into its folder in the Save dialog: saved, or the
// "Error" box answered, the dialog still open for another name and then left.
void typeLongNames(Program &program, const Picture &shown, const std::vector<LongName> &cases) {
    for (const auto &c : cases) {
        const size_t folderLength = c.folder.string().size() + 2;
        SCOPED_TRACE(std::to_string(folderLength) + "-character folder, " +
                     std::to_string(c.pathLength) + "-character path");
        const std::string name(c.pathLength - folderLength - 1 - 4, 'p');
        const Window dialog = openSaveDialog(program);
        ASSERT_NE(dialog, 0u);
        typeNameInFolder(program, dialog, c.folder, name);
        if (c.saves) {
            ASSERT_TRUE(waitForFile(c.folder / (name + ".bmp"), 15000)) << "nothing saved";
            int width = 0, height = 0;
            EXPECT_EQ(readBmp(c.folder / (name + ".bmp"), width, height), shown);
            continue;
        }
        const Window box = waitForWindowNamed("Error", 15000);
        ASSERT_NE(box, 0u) << "no error box; the program " << (program.alive() ? "is alive" : "ended");
        ASSERT_TRUE(answerErrorBox(program, box)) << "the box stays";
        ASSERT_TRUE(waitForWindowNamed("Save As", 5000)) << "the dialog stays for another name";
        keysToFocus("Escape");
        ASSERT_TRUE(goneWithin("Save As", 5000));
        ASSERT_TRUE(program.alive()) << "the program ended with status " << program.waitExit(0);
    }
}

// A folder of the test's own, removed with all it holds.
struct WineScratch {
    fs::path top;
    explicit WineScratch(const char *what)
        : top(fs::temp_directory_path() / (std::string(what) + "-" + std::to_string(getpid()))) {
        fs::remove_all(top);
        fs::create_directories(top);
    }
    ~WineScratch() {
        std::error_code ignored;
        fs::remove_all(top, ignored);
    }
};

// Every path up to 259 characters (the folder, a backslash, the name and the ".bmp" the
// dialog adds) is saved from a deep folder; a longer one, which crashed the program
// inside Wine's dialog, gets the "Error" box, and the program goes on.
TEST_F(WineWindow, LongNamesTypedIntoADeepFolder) {
    const Picture shown = program.pressAndSettle("c");
    const WineScratch scratch("bw-wine-deep");
    const fs::path deep = deepFolder(scratch.top, 180);
    typeLongNames(program, shown,
                  {{deep, 259, true}, {deep, 260, false}, {deep, 268, false},
                   {deep, deep.string().size() + 2 + 1 + 400, false}});
    // A full path typed in, of the longest length.
    const fs::path longest = deep / (std::string(255 - 2 - deep.string().size() - 1 - 4, 'f') + ".bmp");
    ASSERT_EQ(windowsPath(longest).size(), 255u);
    typeIntoSaveDialog(program, longest);
    ASSERT_TRUE(waitForFile(longest, 15000)) << "nothing saved under a full path of 255 characters";
    EXPECT_NE(program.pressAndSettle("b"), shown);
    program.key("Escape");
    EXPECT_EQ(program.waitExit(5000), 0);
}

// The same limit in a short folder: the name's own length is not what counts.
TEST_F(WineWindow, LongNamesTypedIntoAShortFolder) {
    const Picture shown = program.pressAndSettle("c");
    const WineScratch scratch("bw-wine-short");
    typeLongNames(program, shown,
                  {{scratch.top, 259, true}, {scratch.top, 260, false},
                   {scratch.top, scratch.top.string().size() + 2 + 1 + 255, false}});
    EXPECT_NE(program.pressAndSettle("b"), shown);
    program.key("Escape");
    EXPECT_EQ(program.waitExit(5000), 0);
}

// Files beside the chosen name where a fixed temporary name would be, a user's own and
// links to a file elsewhere, are kept as they were; the file a link points to too.
TEST_F(WineWindow, SavingKeepsEveryFileBesideTheChosenName) {
    const Picture shown = program.pressAndSettle("e");
    const fs::path top = fs::temp_directory_path() / ("bw-wine-beside-" + std::to_string(getpid()));
    fs::remove_all(top);
    fs::create_directories(top / "folder");
    fs::create_directories(top / "elsewhere");
    const fs::path folder = top / "folder", victim = top / "elsewhere" / "victim";
    std::ofstream(victim) << "a file of someone else's";
    for (const char *name : {"pic.bmp.saving", "pic.bmp.tmp"}) std::ofstream(folder / name) << name;
    for (const char *name : {"sym.bmp.saving", "sym.bmp.tmp"}) fs::create_symlink(victim, folder / name);
    for (const char *name : {"pic.bmp", "sym.bmp"}) {
        typeIntoSaveDialog(program, folder / name);
        ASSERT_TRUE(waitForFile(folder / name, 15000)) << "nothing saved as " << name;
        int width = 0, height = 0;
        EXPECT_EQ(readBmp(folder / name, width, height), shown) << name;
    }
    auto text = [](const fs::path &file) {
        std::ifstream in(file);
        return std::string((std::istreambuf_iterator<char>(in)), {});
    };
    EXPECT_EQ(text(folder / "pic.bmp.saving"), "pic.bmp.saving");
    EXPECT_EQ(text(folder / "pic.bmp.tmp"), "pic.bmp.tmp");
    EXPECT_EQ(text(victim), "a file of someone else's");
    EXPECT_TRUE(fs::is_symlink(folder / "sym.bmp.saving"));
    EXPECT_TRUE(fs::is_symlink(folder / "sym.bmp.tmp"));
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 6)
        << "the two pictures beside the four files, nothing left behind";
    EXPECT_EQ(std::distance(fs::directory_iterator(top / "elsewhere"), fs::directory_iterator()), 1);
    program.key("Escape");
    EXPECT_EQ(program.waitExit(5000), 0);
    fs::remove_all(top);
}

// The system menu's print entries with a private CUPS server's printer, or with none.
class WinePrinting : public ::testing::Test {
protected:
    Program program;
    CupsServer cups;
    std::string server;

    void TearDown() override {
        program.stop();
        stopCupsServer(cups);
    }
    void start() {
        if (getenv("DISPLAY") == nullptr) GTEST_SKIP() << "needs an X display";
        program.launcher = BW_LAUNCHER;
        program.inChild = [this] { setenv("CUPS_SERVER", server.c_str(), 1); };
        ASSERT_TRUE(program.start(programPath())) << "the window did not appear";
        program.releaseCapsLock();
    }
};

TEST_F(WinePrinting, EachPrintEntryPrintsThePictureAtItsWidth) {
    std::string why;
    if (!startCupsServer(cups, why)) GTEST_SKIP() << why;
    server = cups.socket;
    start();
    program.pressAndSettle("b");
    const Picture before = program.pressAndSettle("e");
    const struct {
        int up;
        double inches;
    } cases[] = {{3, 2.0}, {2, 4.5}, {1, 7.0}};
    for (const auto &c : cases) {
        systemMenuEntry(program, c.up);
        const Window dialog = waitForWindowNamed("Print", 15000);
        ASSERT_NE(dialog, 0u) << "the Print dialog did not open";
        ASSERT_TRUE(waitForDrawn(program.display, dialog, 10000)) << "the Print dialog was never drawn";
        keysToFocus("Return"); // Print, on the default printer
        const std::string pdf = waitForPrintedFile(cups, 30000);
        ASSERT_FALSE(pdf.empty()) << c.inches << " inches: nothing printed";
        double width = 0, height = 0, dark = 0, offsetX = 1, offsetY = 1;
        ASSERT_TRUE(measurePrintedPicture(pdf, 200, width, height, dark, why, &offsetX, &offsetY)) << why;
        // Centred on the printable area, which cups-pdf makes the same on each side.
        EXPECT_NEAR(offsetX, 0, 0.02) << c.inches << " inches";
        EXPECT_NEAR(offsetY, 0, 0.02) << c.inches << " inches";
        EXPECT_NEAR(width, c.inches, c.inches * 0.01);
        EXPECT_NEAR(height, c.inches * 0.75, c.inches * 0.75 * 0.01);
        // Black prints dark, and so do the darker colours: at least the picture's black.
        const double black = (double)std::count(before.begin(), before.end(), 0) / (double)before.size();
        EXPECT_GE(dark, black - 0.01) << "the picture's black background, not a blank page";
        EXPECT_GT(black, 0.1) << "the shapes left some background";
        printf("printed %.1f inches wide: %.3f x %.3f in, centre off by %.3f, %.3f in\n", c.inches,
               width, height, offsetX, offsetY);
        fs::remove(pdf);
        const Picture notice = waitForNotice(program, before);
        EXPECT_FALSE(notice.empty()) << c.inches << " inches: no notice named the printer";
        if (c.up == 2) keepShot(notice, "notice-print-wine.png");
        EXPECT_EQ(waitForNotice(program, before, false), before) << "the notice goes by itself";
    }
    program.key("Escape");
    EXPECT_EQ(program.waitExit(5000), 0);
}

TEST_F(WinePrinting, WithoutAPrinterTheErrorBoxSaysSo) {
    server = "/nonexistent/cups.sock"; // no CUPS server answers
    start();
    const Picture before = program.pressAndSettle("b");
    systemMenuEntry(program, 2);
    const Window box = waitForWindowNamed("Error", 15000);
    ASSERT_NE(box, 0u) << "no error box";
    EXPECT_FALSE(waitForWindowNamed("Print", 300)) << "the Print dialog stays closed";
    // Its OK button, centred at its foot, clicked as a user would (without a window
    // manager the box does not get the keyboard).
    ASSERT_TRUE(waitForDrawn(program.display, box, 10000)) << "the box was never drawn";
    EXPECT_EQ(runCommand("id=$(xdotool search --onlyvisible --name '^Error$' | head -1);"
                     " eval $(xdotool getwindowgeometry --shell $id);"
                     " xdotool mousemove --window $id $((WIDTH / 2)) $((HEIGHT - 20)) click 1"),
              0);
    const auto gone = Clock::now() + std::chrono::seconds(10);
    bool shown = true;
    while ((shown = runCommand("timeout 10 xdotool search --onlyvisible --name '^Error$' >/dev/null 2>&1") == 0) &&
           Clock::now() < gone)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(shown) << "the box stays";
    EXPECT_TRUE(program.alive());
    EXPECT_NE(program.pressAndSettle("c"), before) << "commands work after the box";
    program.key("Escape");
    EXPECT_EQ(program.waitExit(5000), 0);
}

} // namespace
