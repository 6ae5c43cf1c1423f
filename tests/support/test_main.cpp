// The tests' main for WebAssembly. A test that sleeps (the layer's delay) unwinds the
// stack to the browser or Node and winds it back later, and the value that main
// returns after that is lost; so the result goes to exit, which reports it.
#include <gtest/gtest.h>

#include <cstdlib>

int main(int argc, char **argv) {
    testing::InitGoogleTest(&argc, argv);
    exit(RUN_ALL_TESTS());
}
