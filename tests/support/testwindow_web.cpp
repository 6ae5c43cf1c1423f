// Typists for the browser backend under Node: timers, which fire while the layer's
// delay yields (the window and the keys: testwindow_offscreen.cpp).
#include "testwindow.h"

#include <emscripten.h>

#include <string>

namespace {

int typing = 0; // timers that have not fired yet

struct Typed {
    std::string text;
    bool isKey;
    TestKey key;
};

void fire(void *arg) {
    Typed *typed = (Typed *)arg;
    if (typed->isKey)
        injectKey(typed->key);
    else
        injectText(typed->text.c_str());
    delete typed;
    typing--;
}

void later(int ms, Typed *typed) {
    typing++;
    emscripten_async_call(fire, typed, ms);
}

} // namespace

void typeLater(int ms, const char *text) { later(ms, new Typed{text, false, TEST_KEY_F8}); }

void typeKeyLater(int ms, TestKey key) { later(ms, new Typed{"", true, key}); }

void finishTyping() {
    while (typing > 0) emscripten_sleep(5);
}
