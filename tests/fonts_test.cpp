// Tests of the choice of text face through fontconfig, under font configurations of
// the test's own: each choice is made in a child process, as fontconfig reads its
// configuration once per process.
#include "draw/raster.h"
#include "readall.h"
#include "text/text.h"

#include <gtest/gtest.h>

#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

// The face that textLoad picks under a font configuration of the test's own, loaded in
// a child process (fontconfig reads its configuration once per process).
struct FacePick {
    bool loaded = false;
    std::string family;
    int capHeight = 0; // rows of the drawn H at the banner size
    std::string messages; // the note for the user, then what went to standard error
};

// Writes a font configuration with `configText` in `dir`; returns its file.
std::string writeConfig(const std::string &dir, const std::string &name,
                        const std::string &configText) {
    const std::string config = dir + "/" + name + ".conf";
    std::ofstream(config) << "<?xml version=\"1.0\"?>\n<fontconfig>\n" << configText
                          << "<cachedir>" << dir << "/" << name
                          << "-cache</cachedir>\n</fontconfig>\n";
    return config;
}

FacePick pickUnder(const std::string &configText) {
    char dir[] = "/tmp/bw-fonts-XXXXXX";
    if (mkdtemp(dir) == nullptr) return {};
    const std::string config = writeConfig(dir, "fonts", configText);
    int report[2], err[2];
    if (pipe(report) != 0 || pipe(err) != 0) return {};
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(err[1], 2);
        close(report[0]);
        close(err[0]);
        setenv("FONTCONFIG_FILE", config.c_str(), 1);
        FcInitReinitialize(); // the parent may have read the system's configuration
        std::string note;
        TextFace *face = textLoad(0, 1, &note);
        fputs(note.c_str(), stderr);
        std::string out = "none";
        if (face != nullptr) {
            Canvas c;
            canvasReset(c, 100, 40);
            c.color = 15;
            textDraw(c, face, 10, 4, "H");
            int top = 40, bottom = -1;
            for (int i = 0; i < 100 * 40; i++)
                if (c.pixels[i]) top = std::min(top, i / 100), bottom = std::max(bottom, i / 100);
            out = std::to_string(bottom - top + 1) + " " + textFamily(face);
        }
        if (write(report[1], out.data(), out.size()) < 0) _exit(9);
        _exit(0);
    }
    close(report[1]);
    close(err[1]);
    FacePick pick;
    const std::string out = readAll(report[0]);
    pick.messages = readAll(err[0]);
    close(report[0]);
    close(err[0]);
    reapChild(pid);
    const std::string removeAll = std::string("rm -rf ") + dir;
    if (system(removeAll.c_str()) != 0) ADD_FAILURE() << "cannot remove " << dir;
    const size_t blank = out.find(' ');
    if (out != "none" && blank != std::string::npos) {
        pick.loaded = true;
        pick.capHeight = std::stoi(out.substr(0, blank));
        pick.family = out.substr(blank + 1);
    }
    return pick;
}

// The installed font directories, as the system's configuration lists them (the top
// ones: each is scanned with its subdirectories).
std::string installedFontDirs() {
    std::vector<std::string> tops;
    FcInit();
    FcStrList *list = FcConfigGetFontDirs(nullptr);
    for (FcChar8 *d; (d = FcStrListNext(list)) != nullptr;) {
        const std::string dir = (const char *)d;
        bool inside = false;
        for (const std::string &top : tops) inside = inside || dir.rfind(top + "/", 0) == 0;
        if (!inside) tops.push_back(dir);
    }
    FcStrListDone(list);
    std::string dirs;
    for (const std::string &top : tops) dirs += "<dir>" + top + "</dir>\n";
    return dirs;
}

// The file of an installed face, found through the system's configuration; "" if none.
std::string installedFace(const char *family) {
    FcInit();
    FcPattern *pattern = FcPatternBuild(nullptr, FC_FAMILY, FcTypeString, family, (char *)nullptr);
    FcObjectSet *objects = FcObjectSetBuild(FC_FILE, (char *)nullptr);
    FcFontSet *set = FcFontList(nullptr, pattern, objects);
    std::string file;
    FcChar8 *path = nullptr;
    if (set && set->nfont > 0 && FcPatternGetString(set->fonts[0], FC_FILE, 0, &path) == FcResultMatch)
        file = (const char *)path;
    if (set) FcFontSetDestroy(set);
    FcObjectSetDestroy(objects);
    FcPatternDestroy(pattern);
    return file;
}

// A configuration with the installed fonts but none of the usual alias rules: fontconfig
// alone would sort a mathematical face first. The pick is still a Times-compatible
// text face, and the banner's letters are readable.
TEST(FontChoice, WithoutAliasRulesTheFaceIsStillASerifTextFace) {
    const FacePick pick = pickUnder(installedFontDirs());
    ASSERT_TRUE(pick.loaded) << pick.messages;
    EXPECT_GE(pick.capHeight, 10) << pick.family;
    EXPECT_EQ(pick.messages, "") << "no note: the text code took " << pick.family
                                 << " for Times-compatible";
}

// A face whose line metrics dwarf its letters is refused, and the next face serves; with
// no other face there is no text, said once.
TEST(FontChoice, AFaceThatDrawsMarksIsRefusedForTheNext) {
    const std::string math = installedFace("DejaVu Math TeX Gyre");
    const std::string sans = installedFace("DejaVu Sans");
    if (math.empty() || sans.empty()) GTEST_SKIP() << "needs fonts-dejavu-core and -extra";
    const FacePick mathOnly = pickUnder("<dir>" + math.substr(0, math.rfind('/')) + "</dir>\n" +
                                        "<selectfont><rejectfont><glob>*</glob></rejectfont>" +
                                        "<acceptfont><glob>" + math + "</glob></acceptfont>" +
                                        "</selectfont>\n");
    EXPECT_FALSE(mathOnly.loaded) << mathOnly.family << ", H " << mathOnly.capHeight << " pixels";
    EXPECT_EQ(mathOnly.messages, "no font installed that can draw text; text cannot be drawn");

    const FacePick withSans = pickUnder(
        "<dir>" + math.substr(0, math.rfind('/')) + "</dir>\n<dir>" +
        sans.substr(0, sans.rfind('/')) + "</dir>\n" +
        "<selectfont><rejectfont><glob>*</glob></rejectfont><acceptfont><glob>" + math +
        "</glob><glob>" + sans + "</glob></acceptfont></selectfont>\n");
    ASSERT_TRUE(withSans.loaded) << withSans.messages;
    EXPECT_EQ(withSans.family, "DejaVu Sans");
    EXPECT_GE(withSans.capHeight, 10);
    EXPECT_EQ(withSans.messages, "no Times-compatible font; drawing text in DejaVu Sans");
}

} // namespace
