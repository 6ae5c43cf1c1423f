// The picture as a PDF page: its size at each printing width, every pixel's colour, and
// the inputs that make no page; and the private CUPS server of the printing tests,
// which leaves nothing behind a test that was killed.
#include "core/backend.h"
#include "core/picture/pdf.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

#include "cupsserver.h"

namespace {

namespace fs = std::filesystem;

// Blocks of 5x3 pixels in every colour, neighbouring blocks different; odd widths, so
// that blocks start in either half of a byte.
constexpr int kBlockWidth = 5, kBlockHeight = 3;
std::vector<uint8_t> testPicture(int width, int height) {
    std::vector<uint8_t> p((size_t)width * height);
    for (int y = 0; y < height; y++)
        for (int x = 0; x < width; x++) {
            const int bx = x / kBlockWidth, by = y / kBlockHeight;
            p[(size_t)y * width + x] = (uint8_t)((bx + 7 * by + bx * by) % 16);
        }
    return p;
}

std::string writeTemp(const std::vector<uint8_t> &bytes, const std::string &name) {
    const std::string path = (fs::temp_directory_path() / (name + "-" + std::to_string(getpid()) + ".pdf")).string();
    std::ofstream out(path, std::ios::binary);
    out.write((const char *)bytes.data(), (std::streamsize)bytes.size());
    return path;
}

// The BGI colour closest to a rendered pixel (the renderer's colour handling may move a
// level by a few steps).
int nearestColour(const unsigned char *rgb) {
    int best = 0, bestDistance = 1 << 30;
    for (int i = 0; i < 16; i++) {
        const int dr = rgb[0] - (int)(kBgiPalette[i] >> 16), dg = rgb[1] - (int)((kBgiPalette[i] >> 8) & 0xFF),
                  db = rgb[2] - (int)(kBgiPalette[i] & 0xFF);
        const int distance = dr * dr + dg * dg + db * db;
        if (distance < bestDistance) best = i, bestDistance = distance;
    }
    return best;
}

bool haveRenderer() { return system("command -v pdftoppm >/dev/null 2>&1") == 0; }

TEST(PdfOfPicture, PageIsThePictureAtTheChosenWidth) {
    if (!haveRenderer()) GTEST_SKIP() << "needs pdftoppm (poppler-utils)";
    const std::vector<uint8_t> picture(800 * 600, 0); // black: the box is the whole page
    for (double inches : {2.0, 4.5, 7.0}) {
        const std::string file = writeTemp(pdfOfPicture(picture.data(), 800, 600, inches), "bw-pdf");
        double width = 0, height = 0, dark = 0;
        std::string why;
        ASSERT_TRUE(measurePrintedPicture(file, 200, width, height, dark, why)) << why;
        EXPECT_NEAR(width, inches, inches * 0.01) << inches << " inches";
        EXPECT_NEAR(height, inches * 0.75, inches * 0.75 * 0.01) << inches << " inches";
        EXPECT_GT(dark, 0.99);
        fs::remove(file);
    }
}

// At 200 dpi a picture 4 inches wide is 800 rendered pixels, one for each of its own;
// each block is read at its centre (the renderer may place an edge half a pixel off).
TEST(PdfOfPicture, EveryPixelKeepsItsColour) {
    if (!haveRenderer()) GTEST_SKIP() << "needs pdftoppm (poppler-utils)";
    const int w = 800, h = 600;
    const std::vector<uint8_t> picture = testPicture(w, h);
    const std::string file = writeTemp(pdfOfPicture(picture.data(), w, h, 4.0), "bw-pdf-colours");
    const std::string prefix = file + ".colours";
    ASSERT_EQ(system(("timeout 60 pdftoppm -aa no -aaVector no -singlefile -r 200 '" + file + "' '" + prefix + "'").c_str()), 0);
    std::ifstream in(prefix + ".ppm", std::ios::binary);
    const std::string image((std::istreambuf_iterator<char>(in)), {});
    std::istringstream header(image);
    std::string magic;
    int iw = 0, ih = 0, maxValue = 0;
    header >> magic >> iw >> ih >> maxValue;
    ASSERT_EQ(magic, "P6");
    ASSERT_EQ(iw, w);
    ASSERT_EQ(ih, h);
    const unsigned char *px = (const unsigned char *)image.data() + (size_t)header.tellg() + 1;
    ASSERT_GE(image.size(), (size_t)header.tellg() + 1 + (size_t)iw * ih * 3);
    int wrong = 0;
    for (int y = kBlockHeight / 2; y < h; y += kBlockHeight)
        for (int x = kBlockWidth / 2; x < w; x += kBlockWidth) {
            const int i = y * w + x;
            const int got = nearestColour(px + 3 * (size_t)i);
            if (got != picture[i] && wrong++ < 5)
                ADD_FAILURE() << "pixel " << i % w << "," << i / w << ": colour " << got << " for "
                              << (int)picture[i];
        }
    EXPECT_EQ(wrong, 0);
    fs::remove(file);
    fs::remove(prefix + ".ppm");
}

TEST(PdfOfPicture, OddWidthsAndStrayColoursStillMakeAPage) {
    const std::vector<uint8_t> picture = {0, 15, 200, 7, 1}; // 200 shows as colour 0
    const std::vector<uint8_t> pdf = pdfOfPicture(picture.data(), 5, 1, 2.0);
    ASSERT_FALSE(pdf.empty());
    const std::string text(pdf.begin(), pdf.end());
    EXPECT_EQ(text.rfind("%PDF-1.4", 0), 0u);
    EXPECT_NE(text.find("/Width 5 /Height 1"), std::string::npos);
    // 5 pixels of 4 bits: 3 bytes, the last half empty.
    const size_t data = text.find("stream\n", text.find("/Subtype /Image")) + 7;
    ASSERT_LT(data + 3, text.size());
    EXPECT_EQ((uint8_t)text[data], 0x0F);
    EXPECT_EQ((uint8_t)text[data + 1], 0x07);
    EXPECT_EQ((uint8_t)text[data + 2], 0x10);
}

TEST(PdfOfPicture, NoPageForAnEmptyPictureOrAWidthOutOfRange) {
    const std::vector<uint8_t> picture(16, 1);
    const struct {
        const uint8_t *pixels;
        int width, height;
        double inches;
    } cases[] = {
        {nullptr, 4, 4, 2.0},          {picture.data(), 0, 4, 2.0},
        {picture.data(), 4, 0, 2.0},   {picture.data(), -4, 4, 2.0},
        {picture.data(), 4, 4, 0.0},   {picture.data(), 4, 4, -1.0},
        {picture.data(), 4, 4, 200.0}, {picture.data(), 4, 4, 0.0 / 0.0},
    };
    for (const auto &c : cases)
        EXPECT_TRUE(pdfOfPicture(c.pixels, c.width, c.height, c.inches).empty())
            << c.width << "x" << c.height << " at " << c.inches;
    EXPECT_FALSE(pdfOfPicture(picture.data(), 4, 4, 199.0).empty());
}

std::string commandOf(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/cmdline", std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), {});
}

// A process that has ended (and been waited for): its pid names a dead owner.
pid_t endedProcess() {
    const pid_t child = fork();
    if (child == 0) _exit(0);
    int status = 0;
    waitpid(child, &status, 0);
    return child;
}

// What a test killed while its server ran left (a stand-in server, cups-pdf's file, the
// server's folder and the test's own) is removed when the next server starts; what a
// living process owns is kept.
TEST(PrivateCupsServer, WhatAKilledTestLeftIsRemovedAtTheNextStart) {
    CupsServer server;
    std::string why;
    if (geteuid() != 0 || access("/usr/sbin/cupsd", X_OK) != 0) GTEST_SKIP() << "needs root and cupsd";
    const pid_t dead = endedProcess();
    const std::string tag = std::to_string(dead);
    const fs::path tmp = fs::temp_directory_path();
    const fs::path folder = tmp / ("bw-cups-" + tag + ".left"), home = tmp / ("bw-menu-" + tag + ".left");
    const fs::path config = "/etc/cups/cups-pdf-bwtest" + tag + ".conf";
    const fs::path living = tmp / ("bw-cups-" + std::to_string(getppid()) + ".kept");
    for (const fs::path &f : {folder, home, living}) fs::create_directories(f);
    std::ofstream(config) << "Out " << folder.string() << "\n";
    // A stand-in for the server the killed test left, named as cupsd is, with its
    // configuration in the left folder.
    const pid_t leftServer = fork();
    if (leftServer == 0) {
        execl("/bin/sh", "cupsd", "-c", "while :; do sleep 0.1; done", (folder / "cupsd.conf").c_str(), (char *)nullptr);
        _exit(127);
    }
    for (int i = 0; i < 500 && fs::exists("/proc/" + std::to_string(leftServer)) &&
                    commandOf(leftServer).rfind("cupsd", 0) != 0;
         i++)
        usleep(10000); // until it has made its exec
    const bool started = startCupsServer(server, why);
    stopCupsServer(server);
    int status = 0;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    pid_t reaped = 0;
    while ((reaped = waitpid(leftServer, &status, WNOHANG)) == 0 && std::chrono::steady_clock::now() < end)
        usleep(10000);
    if (reaped == 0) kill(leftServer, SIGKILL), waitpid(leftServer, &status, 0);
    EXPECT_TRUE(started) << why;
    EXPECT_EQ(reaped, leftServer) << "the left server still runs";
    EXPECT_FALSE(fs::exists(folder)) << folder;
    EXPECT_FALSE(fs::exists(config)) << config;
    EXPECT_TRUE(fs::exists(living)) << "a living owner's folder is kept";
    // The test's own folders are removed by the next one of their kind (makeOwnedTempFolder).
    const std::string next = makeOwnedTempFolder("bw-menu");
    EXPECT_FALSE(fs::exists(home)) << home;
    std::error_code e;
    fs::remove_all(next, e);
    fs::remove_all(living, e);
}

} // namespace
