// A GoogleTest fixture that starts the real program in an X window for each test.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>

#include "xprogram.h" // last: it brings in Xlib, whose macros clash with gtest

class ProgramTest : public ::testing::Test {
protected:
    Program program;
    void SetUp() override {
        if (getenv("DISPLAY") == nullptr)
            GTEST_SKIP() << "needs an X display (the test command starts Xvfb)";
        ASSERT_TRUE(program.start(BW_PROGRAM)) << "the window did not appear";
        program.releaseCapsLock();
    }
    void TearDown() override {
        if (program.display) program.releaseCapsLock();
    }
};
