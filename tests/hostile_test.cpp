// The real program in an unkind environment: standard streams closed or broken, a font
// configuration without fonts, and more; each run must still answer its window.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "xprogram.h" // last: it brings in Xlib, whose macros clash with other headers

namespace {

// A directory of the test's own, removed with what it holds.
struct TempDir {
    std::string path;
    TempDir() {
        char name[] = "/tmp/bw-hostile-XXXXXX";
        if (mkdtemp(name) != nullptr) path = name;
    }
    ~TempDir() {
        const std::string command = "rm -rf '" + path + "'";
        if (!path.empty() && system(command.c_str()) != 0) ADD_FAILURE() << command;
    }
};

// Presses Q until the program ends (at most 5 s) and gives its exit status. Without a
// banner to wait for, the test cannot tell when the command loop first waits, and a key
// that arrives before that is dropped like any key typed ahead.
int quitWithQ(Program &program) {
    for (int i = 0; i < 25; i++) {
        program.key("Q");
        const int status = program.waitExit(200);
        if (status != -1) return status;
    }
    return -1;
}

class Hostile : public ::testing::Test {
protected:
    TempDir dir;
    void SetUp() override {
        if (getenv("DISPLAY") == nullptr)
            GTEST_SKIP() << "needs an X display (the test command starts Xvfb)";
        ASSERT_FALSE(dir.path.empty());
    }
    // A font configuration that finds no font: the program says so on standard error
    // as soon as it draws its banner.
    std::string noFontConfig() {
        const std::string file = dir.path + "/fonts.conf";
        std::ofstream(file) << "<?xml version=\"1.0\"?>\n<fontconfig><cachedir>" << dir.path
                            << "/cache</cachedir></fontconfig>\n";
        return file;
    }
};

// Standard error closed at start: the first message must not go into whatever the
// program opened next (the X connection), and Q must still end the program.
struct ClosedCase {
    const char *name;
    std::vector<int> closed;
};

TEST_F(Hostile, ClosedStandardStreamsAndAMessageAtStart) {
    const ClosedCase cases[] = {
        {"standard error", {2}},
        {"standard output and error", {1, 2}},
        {"all three", {0, 1, 2}},
        {"standard input", {0}},
    };
    const std::string config = noFontConfig();
    for (const ClosedCase &c : cases) {
        SCOPED_TRACE(c.name);
        Program program;
        program.inChild = [&] {
            setenv("FONTCONFIG_FILE", config.c_str(), 1);
            for (int fd : c.closed) close(fd);
        };
        ASSERT_TRUE(program.start(BW_PROGRAM, false)) << "the window did not appear";
        EXPECT_EQ(quitWithQ(program), 0) << "Q did not end the program";
    }
}

// Standard error is a pipe that nobody reads any more: a message must not end the
// program by SIGPIPE.
TEST_F(Hostile, AMessageIntoABrokenPipeDoesNotEndTheProgram) {
    const std::string config = noFontConfig();
    Program program;
    program.inChild = [&] {
        setenv("FONTCONFIG_FILE", config.c_str(), 1);
        int broken[2];
        if (pipe(broken) != 0) _exit(126);
        close(broken[0]);
        dup2(broken[1], 2);
        close(broken[1]);
    };
    ASSERT_TRUE(program.start(BW_PROGRAM, false)) << "the window did not appear";
    const int ended = program.waitExit(300); // the banner, and its message, are past
    ASSERT_EQ(ended, -1) << "ended by the message: status " << ended << " (141: SIGPIPE)";
    EXPECT_EQ(quitWithQ(program), 0);
}

} // namespace
