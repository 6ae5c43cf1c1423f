// Test helpers for the backends that draw on the offscreen canvas here (the one without a
// window system, and the browser's under Node, which has no page): keys go into the
// queue through the browser's key translation (the codes are the same on every backend).
#include "testwindow.h"

#include "core/backend.h"
#include "bgi.h"
#include "bgitest.h"
#include "backends/web/keys.h"
#include "shell.h"

#include <gtest/gtest.h>

#include <string>

bool openDummyWindow() { return bgiInitOffscreen(800, 600) == 0; }

int openProgramCanvas() { return prepareCanvas(bgiInitOffscreen(800, 600)); }

void injectText(const char *utf8) {
    // One character per key press, as a window system hands them over.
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
