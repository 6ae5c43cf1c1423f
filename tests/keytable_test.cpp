// Tests of the key table: what each key and typed character puts in the key queue.
#include "core/keytable.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>

namespace {

// Builds a string byte by byte with its length kept, so a 0 can stand inside it: codes({0, 59})
// has size 2, while a string made from a literal that begins with a zero byte would end there and
// be empty.
std::string codes(std::initializer_list<int> list) {
    std::string s;
    for (int c : list) s.push_back((char)c);
    return s;
}

// `expected` is a std::string so that EXPECT_EQ compares length and every byte, including what
// follows a leading 0. An empty string means the key queues nothing.
struct KeyCase {
    const char *name;
    CoreKey key;
    std::string expected;
};

// Every key of the table; F1-F9 and the cursor block are 0 and the PC keyboard's scan
// code, and F8, F9 and Page Down give the codes of B, C and Q.
TEST(KeyTable, EveryKeyGivesItsCodes) {
    // Nothing here notices a key without a row, so a key added to the table needs one too.
    const KeyCase cases[] = {
        {"Esc", CORE_KEY_ESCAPE, codes({27})},
        {"Enter", CORE_KEY_ENTER, codes({13})},
        {"Backspace", CORE_KEY_BACKSPACE, codes({8})},
        {"Tab", CORE_KEY_TAB, codes({9})},
        {"F1", CORE_KEY_F1, codes({0, 59})},
        {"F2", CORE_KEY_F2, codes({0, 60})},
        {"F3", CORE_KEY_F3, codes({0, 61})},
        {"F4", CORE_KEY_F4, codes({0, 62})},
        {"F5", CORE_KEY_F5, codes({0, 63})},
        {"F6", CORE_KEY_F6, codes({0, 64})},
        {"F7", CORE_KEY_F7, codes({0, 65})},
        {"F8", CORE_KEY_F8, codes({0, 'B'})},
        {"F9", CORE_KEY_F9, codes({0, 'C'})},
        {"Home", CORE_KEY_HOME, codes({0, 71})},
        {"Up", CORE_KEY_UP, codes({0, 72})},
        {"Page Up", CORE_KEY_PAGE_UP, codes({0, 73})},
        {"Left", CORE_KEY_LEFT, codes({0, 75})},
        {"Clear", CORE_KEY_CLEAR, codes({0, 76})},
        {"Right", CORE_KEY_RIGHT, codes({0, 77})},
        {"End", CORE_KEY_END, codes({0, 79})},
        {"Down", CORE_KEY_DOWN, codes({0, 80})},
        {"Page Down", CORE_KEY_PAGE_DOWN, codes({0, 'Q'})},
        {"Insert", CORE_KEY_INSERT, codes({0, 82})},
        {"Delete", CORE_KEY_DELETE, codes({0, 83})},
        {"F10", CORE_KEY_F10, ""},
        {"F11", CORE_KEY_F11, ""},
        {"F12", CORE_KEY_F12, ""},
        {"no key", CORE_KEY_NONE, ""},
    };
    for (const KeyCase &c : cases) {
        // The same codes are expected both times: a key held down goes on queuing them.
        for (bool repeat : {false, true}) {
            const KeyEffect effect = keyEffectOf(c.key, repeat);
            EXPECT_EQ(effect.codes, c.expected) << c.name << (repeat ? ", auto-repeated" : "");
            // F12's command depends on `repeat` and has a test of its own; its codes are still
            // checked here, as empty.
            if (c.key != CORE_KEY_F12) {
                EXPECT_EQ(effect.command, CORE_COMMAND_NONE) << c.name;
            }
        }
    }
}

TEST(KeyTable, F12SavesOnItsFirstPressOnly) {
    EXPECT_EQ(keyEffectOf(CORE_KEY_F12, false).command, CORE_COMMAND_SAVE);
    EXPECT_EQ(keyEffectOf(CORE_KEY_F12, true).command, CORE_COMMAND_NONE) << "held down";
}

// The rows sit on both sides of each limit: 0x1F is dropped and 0x20 kept, 0x7E kept and 0x7F
// dropped, 0xFF kept and 0x100 dropped. A code merely cut to eight bits would fail: 0x20AC would
// queue 0xAC instead of nothing.
TEST(KeyTable, TypedCharactersQueueTheirEightBitCodes) {
    const struct {
        const char *name;
        uint32_t codePoint;
        std::string expected;
    } cases[] = {
        {"lower case", 'b', "b"},
        {"upper case", 'B', "B"},
        {"zero", '0', "0"},
        {"space, the first printable code", ' ', " "},
        {"tilde", '~', "~"},
        {"DEL dropped", 0x7F, ""},
        {"C1 control as a code of its own", 0x80, codes({0x80})},
        {"no-break space", 0xA0, codes({0xA0})},
        {"e acute", 0xE9, codes({0xE9})},
        {"y diaeresis, the last 8-bit code", 0xFF, codes({0xFF})},
        {"beyond Latin-1 dropped", 0x100, ""},
        {"euro sign dropped", 0x20AC, ""},
        {"beyond the Basic Multilingual Plane dropped", 0x1F600, ""},
        {"NUL dropped", 0, ""},
        {"Ctrl+B dropped", 2, ""},
        {"line feed dropped", 10, ""},
        {"unit separator dropped", 0x1F, ""},
        {"ESC as the key", 27, codes({27})},
        {"CR as Enter", 13, codes({13})},
        {"BS as Backspace", 8, codes({8})},
        {"TAB as Tab", 9, codes({9})},
    };
    for (const auto &c : cases) {
        const KeyEffect effect = keyCharacterEffect(c.codePoint);
        EXPECT_EQ(effect.codes, c.expected) << c.name;
        EXPECT_EQ(effect.command, CORE_COMMAND_NONE) << c.name;
    }
}

// Some literals are split because a hex escape takes every hex digit after it: "\x80b" would be
// one escape, not a byte and the letter b. In the two-byte row, C3 gives 3 and A9 gives 0x29, so 3
// * 64 + 0x29 = 0xE9.
TEST(KeyTable, TextIsDecodedOnceCharacterByCharacter) {
    const struct {
        const char *name;
        const char *utf8;
        std::string expected;
    } cases[] = {
        {"several characters in order", "aQ!", "aQ!"},
        {"two-byte Latin-1", "\xC3\xA9", codes({0xE9})},
        {"three-byte character dropped", "\xE2\x82\xAC" "x", "x"},
        {"four-byte character dropped", "\xF0\x9F\x98\x80" "y", "y"},
        {"cut sequence: the next character survives", "\xC3" "a", "a"},
        {"stray continuation byte skipped", "a\x80" "b", "ab"},
        {"byte that starts nothing skipped", "\xFF" "c", "c"},
        {"empty", "", ""},
    };
    for (const auto &c : cases) EXPECT_EQ(keyTextCodes(c.utf8), c.expected) << c.name;
}

// A malformed sequence gives -1 but still takes at least one byte, so a loop over the text moves
// on. E2 82 before "A" takes 2 and leaves the "A" to be decoded next; F8 88 takes just the F8.
TEST(KeyTable, TheDecoderGivesCodePointsAndMovesPastThem) {
    const struct {
        const char *utf8;
        // Signed, to hold -1 beside the code points.
        long codePoint;
        int length; // bytes taken
    } cases[] = {
        {"A", 'A', 1},
        {"\xC3\xBF", 0xFF, 2},
        {"\xE2\x82\xAC", 0x20AC, 3},
        {"\xF0\x9F\x98\x80", 0x1F600, 4},
        {"\xC3" "A", -1, 1},      // the cut sequence ends where the next one begins
        {"\xE2\x82" "A", -1, 2},
        {"\x80", -1, 1},
        {"\xF8\x88", -1, 1},
    };
    for (const auto &c : cases) {
        const unsigned char *p = (const unsigned char *)c.utf8;
        // The call moves `p` itself, so the length check must come after it.
        EXPECT_EQ(keyUtf8Next(p), c.codePoint) << c.utf8;
        EXPECT_EQ(p - (const unsigned char *)c.utf8, c.length) << c.utf8;
    }
}

} // namespace
