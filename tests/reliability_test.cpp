// Floods and faults on the real program in a real X window: thousands of random keys,
// signals from the terminal, and the X server going away under it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <set>
#include <signal.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "programtest.h" // last: it brings in Xlib, whose macros clash with other headers

namespace {

using Reliability = ProgramTest;

// Every key that is no way to end the program: not Escape, not Q (Caps Lock turns q
// into Q), not Page Down or keypad 3 (their second code is Q's); and no F12, which saves
// files. Special keys, Shift, Caps Lock and Latin-1 characters are in.
std::vector<std::string> floodKeys() {
    std::vector<std::string> keys;
    for (char c = 'a'; c <= 'z'; c++) {
        if (c == 'q') continue;
        keys.push_back(std::string(1, c));
        keys.push_back("shift+" + std::string(1, c));
    }
    for (const char *k : {"0", "1", "5", "9", "space", "comma", "period", "slash", "minus",
                          "Return", "Tab", "BackSpace", "Home", "End", "Up", "Down", "Left",
                          "Right", "Insert", "Delete", "Page_Up", "F1", "F5", "F8", "F9", "F10",
                          "F11", "KP_7", "KP_5", "Caps_Lock", "Caps_Lock", "ctrl+b", "alt+c"})
        keys.push_back(k);
    return keys;
}

TEST_F(Reliability, TenThousandRandomKeysThenItStillAnswers) {
    const std::vector<std::string> pool = floodKeys();
    const std::vector<std::string> latin1 = {"eacute", "udiaeresis", "ssharp", "ntilde"};
    std::mt19937 gen(20261222);
    std::string keys;
    for (int i = 0; i < 10000; i++) {
        const bool accented = gen() % 100 == 0; // slow for xdotool: it remaps a key each time
        keys += (accented ? latin1[gen() % latin1.size()] : pool[gen() % pool.size()]) + " ";
    }
    // xdotool takes a few seconds for the flood alone, many more with every core busy.
    program.key(keys, 180);
    EXPECT_TRUE(program.keysTaken()) << "the program worked through the flood";
    program.releaseCapsLock();
    program.settled();
    ASSERT_TRUE(program.alive()) << "no key of the flood ends the program";

    // A wipe, then b: one new shape alone (a few tries, as a random shape may lie
    // wholly outside the drawing area).
    EXPECT_EQ(viewportColours(program.pressAndSettle("w")), std::set<int>{0});
    bool shown = false;
    for (int i = 0; i < 5 && !shown; i++) {
        const std::set<int> colours = viewportColours(program.pressAndSettle("b"));
        shown = colours.size() > 1 && colours.size() <= 3;
    }
    EXPECT_TRUE(shown);
    program.key("Q");
    EXPECT_EQ(program.waitExit(5000), 0);
    EXPECT_EQ(program.stdoutText(), "");
    EXPECT_EQ(program.stderrText(), "");
}

TEST_F(Reliability, TerminalSignalsEndItAsUsual) {
    kill(program.pid, SIGTERM);
    EXPECT_EQ(program.waitExit(5000), 128 + SIGTERM);
    Program second;
    ASSERT_TRUE(second.start(programPath()));
    kill(second.pid, SIGINT); // Ctrl+C in the terminal
    EXPECT_EQ(second.waitExit(5000), 128 + SIGINT);
}

// A display of its own, which the test then kills.
TEST(ReliabilityDisplay, LosingTheXServerEndsWithAMessageAndStatusOne) {
    XServer server = startXServer();
    ASSERT_FALSE(server.display.empty()) << "Xvfb did not start";
    Program program;
    const bool started = program.start(programPath(), true, server.display.c_str());
    // The test's own connection goes first: Xlib would end this process when it breaks.
    if (program.display) XCloseDisplay(program.display);
    program.display = nullptr;
    if (!started) program.stop();
    stopXServer(server);
    ASSERT_TRUE(started) << "the window did not appear on the private display";

    ASSERT_EQ(program.waitExit(5000), 1) << "the program hung or ended otherwise";
    const std::string message = program.stderrText();
    EXPECT_NE(message.find("lost the connection to the display"), std::string::npos) << message;
    EXPECT_EQ(program.stdoutText(), "");
}

} // namespace
