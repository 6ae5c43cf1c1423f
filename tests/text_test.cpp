// Tests of the banner's text drawing with the installed fonts: its face, its cell, its
// colours, and where the face comes from.
#include "draw/raster.h"
#include "readall.h"
#include "text/text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {

// The banner style: a Times-compatible face, a 19-pixel cell, stretched to an average
// character width of 11 pixels, drawn in the drawing colour only (no anti-aliasing).
TEST(Text, BannerStyleIsATimesCompatibleFaceAtItsSize) {
    std::string note;
    TextFace *face = textLoad(9, 1, &note);
    ASSERT_NE(face, nullptr) << "no font installed";
    EXPECT_EQ(note, "") << "a Times-compatible face, not a stand-in: " << textFamily(face);
    EXPECT_EQ(textCellHeight(face), 19);
    EXPECT_EQ(textAverageWidth(face), 11);
    // Lower-case text averages about 11 pixels a character once stretched.
    const int width = textWidth(face, "the quick brown fox jumps over the lazy dog");
    EXPECT_GT(width, 43 * 9);
    EXPECT_LT(width, 43 * 13);

    Canvas c;
    canvasReset(c, 800, 40);
    c.color = 14;
    textDraw(c, face, 90, 4, "| [B]ox |");
    int top = 40, bottom = -1, left = 800;
    for (int y = 0; y < 40; y++)
        for (int x = 0; x < 800; x++) {
            const int p = c.pixels[y * 800 + x];
            ASSERT_TRUE(p == 0 || p == 14) << "only the drawing colour";
            if (p) top = std::min(top, y), bottom = std::max(bottom, y), left = std::min(left, x);
        }
    EXPECT_GE(top, 4) << "nothing above the cell";
    EXPECT_LT(bottom, 4 + 19) << "nothing below the cell";
    EXPECT_GE(left, 90);
    textRelease(face);
}

// Debian's Liberation Serif, one of the files that the text code opens before it asks
// fontconfig.
constexpr const char *kUsualFile = "/usr/share/fonts/truetype/liberation2/LiberationSerif-Regular.ttf";

// What a process that loads the banner's face reports: the family, whether fontconfig
// was loaded into the process, and a hash of every character drawn.
struct FaceLoad {
    std::string family;
    bool fontconfigLoaded = true;
    uint64_t pixels = 0;
};

std::string describeFaceLoad() {
    TextFace *face = textLoad(0, 1);
    if (face == nullptr) return "none";
    Canvas c;
    canvasReset(c, 1600, 400);
    c.color = 15;
    for (int line = 0; line < 8; line++) {
        char text[33] = {};
        for (int i = 0; i < 32; i++) text[i] = (char)(line * 32 + i == 0 ? ' ' : line * 32 + i);
        textDraw(c, face, 4, 4 + line * 40, text);
    }
    uint64_t hash = 1469598103934665603ull; // FNV-1a
    for (uint8_t p : c.pixels) hash = (hash ^ p) * 1099511628211ull;
    const bool fontconfig = dlopen("libfontconfig.so.1", RTLD_LAZY | RTLD_NOLOAD) != nullptr;
    return std::to_string(hash) + " " + (fontconfig ? "1" : "0") + " " + textFamily(face);
}

// Loads the face in a child of its own (the libraries load once per process), with
// FONTCONFIG_FILE set to `config` or, when that is empty, no font configuration named.
FaceLoad loadInChild(const std::string &config) {
    int report[2];
    if (pipe(report) != 0) return {};
    const pid_t pid = fork();
    if (pid == 0) {
        close(report[0]);
        for (const char *name : {"FONTCONFIG_FILE", "FONTCONFIG_PATH", "FONTCONFIG_SYSROOT"}) unsetenv(name);
        if (!config.empty()) setenv("FONTCONFIG_FILE", config.c_str(), 1);
        const std::string out = describeFaceLoad();
        _exit(write(report[1], out.data(), out.size()) == (ssize_t)out.size() ? 0 : 1);
    }
    close(report[1]);
    const std::string out = readAll(report[0]);
    close(report[0]);
    reapChild(pid);
    FaceLoad load;
    unsigned long long hash = 0;
    int fontconfig = 1, used = 0;
    if (sscanf(out.c_str(), "%llu %d %n", &hash, &fontconfig, &used) < 2) return load;
    load.pixels = hash;
    load.fontconfigLoaded = fontconfig != 0;
    load.family = out.substr((size_t)used);
    return load;
}

// Where Liberation Serif lies in its usual place, the banner's face is opened from there
// and fontconfig is never loaded. A font configuration named in the environment is
// asked instead; through one that offers that same file, the face draws every character
// as the file opened straight away does.
TEST(Text, TheUsualFaceFileServesWithoutFontconfig) {
    if (access(kUsualFile, R_OK) != 0) GTEST_SKIP() << "needs fonts-liberation2";
    const FaceLoad usual = loadInChild("");
    EXPECT_EQ(usual.family, "Liberation Serif");
    EXPECT_FALSE(usual.fontconfigLoaded) << "fontconfig was started for a face at its usual place";

    char dir[] = "/tmp/bw-text-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    const std::string file = kUsualFile, config = std::string(dir) + "/fonts.conf";
    std::ofstream(config) << "<?xml version=\"1.0\"?>\n<fontconfig>\n<dir>"
                          << file.substr(0, file.rfind('/')) << "</dir>\n<selectfont><rejectfont>"
                          << "<glob>*</glob></rejectfont><acceptfont><glob>" << file
                          << "</glob></acceptfont></selectfont>\n<cachedir>" << dir
                          << "/cache</cachedir>\n</fontconfig>\n";
    const FaceLoad found = loadInChild(config);
    EXPECT_TRUE(found.fontconfigLoaded) << "the configuration named was not asked";
    EXPECT_EQ(found.family, "Liberation Serif");
    EXPECT_EQ(found.pixels, usual.pixels) << "the two ways to the same file draw differently";
    EXPECT_EQ(system(("rm -rf " + std::string(dir)).c_str()), 0);
}

} // namespace
