// Tests of the translation from the page's key values to key-queue codes.
#include "backends/web/keys.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>

namespace {

std::string codes(std::initializer_list<int> list) {
    std::string s;
    for (int c : list) s.push_back((char)c);
    return s;
}

struct KeyCase {
    const char *key;
    unsigned modifiers;
    std::string expected;
};

TEST(WebKeyCodes, GivesTheCodesOfTheKeyTable) {
    const KeyCase cases[] = {
        {"b", 0, "b"},
        {"B", 0, "B"}, // Shift or Caps Lock: the browser reports the upper case
        {"Q", 0, "Q"},
        {"q", 0, "q"},
        {"0", 0, "0"},
        {" ", 0, " "},
        {"~", 0, "~"},
        {"\xC3\xA4", 0, codes({0xE4})}, // a with diaeresis, Latin-1
        {"\xC3\xBF", 0, codes({0xFF})}, // y with diaeresis, the last Latin-1 code
        {"\xC2\xA0", 0, codes({0xA0})},
        {"Escape", 0, codes({27})},
        {"Enter", 0, codes({13})},
        {"Backspace", 0, codes({8})},
        {"Tab", 0, codes({9})},
        {"F1", 0, codes({0, 59})},
        {"F2", 0, codes({0, 60})},
        {"F3", 0, codes({0, 61})},
        {"F4", 0, codes({0, 62})},
        {"F5", 0, codes({0, 63})},
        {"F6", 0, codes({0, 64})},
        {"F7", 0, codes({0, 65})},
        {"F8", 0, codes({0, 66})},
        {"F9", 0, codes({0, 67})},
        {"Home", 0, codes({0, 71})},
        {"ArrowUp", 0, codes({0, 72})},
        {"PageUp", 0, codes({0, 73})},
        {"ArrowLeft", 0, codes({0, 75})},
        {"Clear", 0, codes({0, 76})}, // keypad 5 without NumLock
        {"ArrowRight", 0, codes({0, 77})},
        {"End", 0, codes({0, 79})},
        {"ArrowDown", 0, codes({0, 80})},
        {"PageDown", 0, codes({0, 81})},
        {"Insert", 0, codes({0, 82})},
        {"Delete", 0, codes({0, 83})},
        {"Up", 0, codes({0, 72})}, // the names of older browsers
        {"Down", 0, codes({0, 80})},
        {"Left", 0, codes({0, 75})},
        {"Right", 0, codes({0, 77})},
        {"Esc", 0, codes({27})},
        {"Del", 0, codes({0, 83})},
        {"Home", WEB_KEY_CTRL, codes({0, 71})}, // modifiers change no special key
        {"Escape", WEB_KEY_META, codes({27})},
    };
    for (const KeyCase &c : cases) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(webKeyCodes(c.key, c.modifiers), c.expected);
    }
}

TEST(WebKeyCodes, GivesNothingForKeysWithoutACode) {
    const KeyCase cases[] = {
        {"F10", 0, ""},     {"F11", 0, ""},         {"F12", 0, ""},
        {"F13", 0, ""},     {"Shift", 0, ""},       {"Control", 0, ""},
        {"Alt", 0, ""},     {"AltGraph", 0, ""},    {"CapsLock", 0, ""},
        {"NumLock", 0, ""}, {"Meta", 0, ""},        {"Dead", 0, ""},
        {"Unidentified", 0, ""}, {"ContextMenu", 0, ""}, {"Process", 0, ""},
        {"", 0, ""},
        {"\xE2\x82\xAC", 0, ""},     // the euro sign: no 8-bit code
        {"\xF0\x9F\x98\x80", 0, ""}, // beyond the Basic Multilingual Plane
        {"\x7F", 0, ""},             // DEL as a character
        {"\x01", 0, ""},
        {"ab", 0, ""},               // never one key's character
        {"\xC3", 0, ""},             // a cut UTF-8 sequence
        {"\xA4", 0, ""},             // a stray continuation byte
        {"b", WEB_KEY_CTRL, ""},     // shortcuts, not characters
        {"B", WEB_KEY_META, ""},
        {"Q", WEB_KEY_CTRL | WEB_KEY_META, ""},
    };
    for (const KeyCase &c : cases) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(webKeyCodes(c.key, c.modifiers), c.expected);
    }
    EXPECT_EQ(webKeyCodes(nullptr, 0), "");
}

TEST(WebKeyCodes, AltGraphTypesCharactersEvenWhereItAlsoReportsCtrl) {
    EXPECT_EQ(webKeyCodes("@", WEB_KEY_ALTGRAPH | WEB_KEY_CTRL), "@");
    EXPECT_EQ(webKeyCodes("\xC2\xB5", WEB_KEY_ALTGRAPH), codes({0xB5}));
}

} // namespace
