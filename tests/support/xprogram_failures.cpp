// In the tests, what the X program helpers cannot do is a failure of the test that asked.
#include <gtest/gtest.h>

#include "xprogram.h" // last: it brings in Xlib, whose macros clash with gtest

namespace {

const bool installed = [] {
    xprogramFailure = [](const std::string &what) { ADD_FAILURE() << what; };
    return true;
}();

} // namespace
