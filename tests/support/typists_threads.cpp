// Typists for backends with a window thread: each waits on a thread of its own, then
// types as the keyboard would.
#include "testwindow.h"

#include <chrono>
#include <thread>
#include <vector>

namespace {

std::vector<std::thread> &typists() {
    static std::vector<std::thread> threads;
    return threads;
}

} // namespace

void typeLater(int ms, const char *text) {
    typists().emplace_back([=] {
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
        injectText(text);
    });
}

void typeKeyLater(int ms, TestKey key) {
    typists().emplace_back([=] {
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
        injectKey(key);
    });
}

void finishTyping() {
    for (std::thread &t : typists()) t.join();
    typists().clear();
}
