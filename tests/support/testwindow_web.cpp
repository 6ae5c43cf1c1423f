// Test helpers for the browser backend under Node: no page, so the offscreen canvas
// serves; keys go into the queue through the page's key translation; typists are
// timers, which fire while the layer's delay yields.
#include "testwindow.h"

#include "backend.h"
#include "bgi.h"
#include "bgiext.h"
#include "keys.h"
#include "shell.h"

#include <gtest/gtest.h>

#include <emscripten.h>

#include <cstring>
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

bool openDummyWindow() { return bgiInitOffscreen(800, 600) == 0; }

int openProgramCanvas() { return prepareCanvas(bgiInitOffscreen(800, 600)); }

void injectText(const char *utf8) {
    // The page hands over one character per key press.
    const std::string text = utf8;
    for (size_t i = 0; i < text.size();) {
        size_t n = 1;
        while (i + n < text.size() && ((unsigned char)text[i + n] & 0xC0) == 0x80) n++;
        const std::string codes = webKeyCodes(text.substr(i, n).c_str(), 0);
        corePushKeys(codes.data(), codes.size());
        i += n;
    }
}

void injectKey(TestKey key) {
    const std::string codes = webKeyCodes(key == TEST_KEY_ESCAPE ? "Escape" : "F8", 0);
    corePushKeys(codes.data(), codes.size());
}

void typeLater(int ms, const char *text) { later(ms, new Typed{text, false, TEST_KEY_F8}); }

void typeKeyLater(int ms, TestKey key) { later(ms, new Typed{"", true, key}); }

void finishTyping() {
    while (typing > 0) emscripten_sleep(5);
}
