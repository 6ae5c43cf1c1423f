// Tests of the translation from the page's key values to the key table's keys and
// characters. What each key puts in the queue is the key table's (keytable_test.cpp).
#include "backends/web/keys.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(WebKeys, EveryNamedKeyIsItsKeyOfTheTable) {
    const struct {
        const char *key; // a KeyboardEvent's key value
        CoreKey expected;
    } cases[] = {
        {"Escape", CORE_KEY_ESCAPE},   {"Enter", CORE_KEY_ENTER},     {"Backspace", CORE_KEY_BACKSPACE},
        {"Tab", CORE_KEY_TAB},         {"F1", CORE_KEY_F1},           {"F2", CORE_KEY_F2},
        {"F3", CORE_KEY_F3},           {"F4", CORE_KEY_F4},           {"F5", CORE_KEY_F5},
        {"F6", CORE_KEY_F6},           {"F7", CORE_KEY_F7},           {"F8", CORE_KEY_F8},
        {"F9", CORE_KEY_F9},           {"Home", CORE_KEY_HOME},       {"ArrowUp", CORE_KEY_UP},
        {"PageUp", CORE_KEY_PAGE_UP},  {"ArrowLeft", CORE_KEY_LEFT},  {"Clear", CORE_KEY_CLEAR},
        {"ArrowRight", CORE_KEY_RIGHT}, {"End", CORE_KEY_END},        {"ArrowDown", CORE_KEY_DOWN},
        {"PageDown", CORE_KEY_PAGE_DOWN}, {"Insert", CORE_KEY_INSERT}, {"Delete", CORE_KEY_DELETE},
        // the names of older browsers
        {"Up", CORE_KEY_UP},           {"Down", CORE_KEY_DOWN},       {"Left", CORE_KEY_LEFT},
        {"Right", CORE_KEY_RIGHT},     {"Esc", CORE_KEY_ESCAPE},      {"Del", CORE_KEY_DELETE},
        // the browser keeps these (developer tools, full screen, ...)
        {"F10", CORE_KEY_NONE},        {"F11", CORE_KEY_NONE},        {"F12", CORE_KEY_NONE},
        {"F13", CORE_KEY_NONE},        {"Shift", CORE_KEY_NONE},      {"Control", CORE_KEY_NONE},
        {"Alt", CORE_KEY_NONE},        {"AltGraph", CORE_KEY_NONE},   {"CapsLock", CORE_KEY_NONE},
        {"NumLock", CORE_KEY_NONE},    {"Meta", CORE_KEY_NONE},       {"Dead", CORE_KEY_NONE},
        {"Unidentified", CORE_KEY_NONE}, {"ContextMenu", CORE_KEY_NONE}, {"Process", CORE_KEY_NONE},
        {"b", CORE_KEY_NONE},          {"", CORE_KEY_NONE},           {nullptr, CORE_KEY_NONE},
    };
    for (const auto &c : cases) EXPECT_EQ(webKeyOf(c.key), c.expected) << (c.key ? c.key : "null");
}

// A named key queues what the table says of it, whatever modifiers are held.
TEST(WebKeys, ANamedKeyQueuesWhatTheTableSaysOfIt) {
    for (const char *key : {"Escape", "F1", "F8", "PageDown", "Del", "F12", "Shift"})
        for (unsigned modifiers : {0u, (unsigned)WEB_KEY_CTRL, (unsigned)WEB_KEY_META}) {
            const CoreKey named = webKeyOf(key);
            EXPECT_EQ(webKeyCodes(key, modifiers), named == CORE_KEY_NONE ? "" : keyEffectOf(named, false).codes)
                << key << " with modifiers " << modifiers;
        }
}

// A key value of one character is that typed character, as the table queues it; with
// Ctrl or Meta held (and no AltGr) it is a shortcut and queues nothing.
TEST(WebKeys, OneCharacterIsTypedUnlessItIsAShortcut) {
    const struct {
        const char *key;
        uint32_t codePoint; // 0: nothing typed
        unsigned modifiers;
    } cases[] = {
        {"b", 'b', 0},
        {"B", 'B', 0}, // Shift or Caps Lock: the browser reports the upper case
        {"0", '0', 0},
        {"\xC3\xA4", 0xE4, 0},                     // a with diaeresis
        {"\xE2\x82\xAC", 0x20AC, 0},               // the euro sign: the table drops it
        {"\x7F", 0, 0},                            // DEL as text
        {"\x01", 0, 0},                            // a control character as text
        {"ab", 0, 0},                              // never one key's character
        {"\xC3", 0, 0},                            // a cut UTF-8 sequence
        {"\xA4", 0, 0},                            // a stray continuation byte
        {"b", 0, WEB_KEY_CTRL},                    // shortcuts, not characters
        {"B", 0, WEB_KEY_META},
        {"Q", 0, WEB_KEY_CTRL | WEB_KEY_META},
        {"@", '@', WEB_KEY_ALTGRAPH | WEB_KEY_CTRL}, // AltGr, also reported as Ctrl+Alt
        {"\xC2\xB5", 0xB5, WEB_KEY_ALTGRAPH},
    };
    for (const auto &c : cases)
        EXPECT_EQ(webKeyCodes(c.key, c.modifiers), c.codePoint ? keyCharacterEffect(c.codePoint).codes : "")
            << c.key << " with modifiers " << c.modifiers;
    EXPECT_EQ(webKeyCodes(nullptr, 0), "");
}

} // namespace
