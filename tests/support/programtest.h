// A GoogleTest fixture that starts the real program in an X window for each test.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>

// The program runs as BW_PROGRAM, or as BW_LAUNCHER BW_PROGRAM (e.g. under Wine).
#ifndef BW_LAUNCHER
#define BW_LAUNCHER nullptr
#endif

#include "xprogram.h" // last: it brings in Xlib, whose macros clash with gtest

// The program under test: $BW_PROGRAM when set (an installed copy), else the one built
// with the tests.
inline const char *programPath() {
    const char *path = getenv("BW_PROGRAM");
    return path != nullptr && *path != '\0' ? path : BW_PROGRAM;
}

class ProgramTest : public ::testing::Test {
protected:
    Program program;
    void SetUp() override {
        if (getenv("DISPLAY") == nullptr)
            GTEST_SKIP() << "needs an X display (the test command starts Xvfb)";
        program.launcher = BW_LAUNCHER;
        ASSERT_TRUE(program.start(programPath()))
            << "the window of " << programPath() << " did not appear"
            << (program.window == 0 ? " (no window found)" : " (its window showed no banner)")
            << (program.alive() ? "" : "; the program had ended");
        program.releaseCapsLock();
    }
    void TearDown() override {
        if (program.display) program.releaseCapsLock();
    }
};
