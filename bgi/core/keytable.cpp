// The key table and the character rule of the key queue.
#include "core/keytable.h"

namespace {

const struct {
    CoreKey key;
    char codes[2];
    // Stored because the two-code rows start with 0, so a zero byte cannot mark the end of the
    // codes.
    int count;
} kKeyCodes[] = {
    {CORE_KEY_ESCAPE, {27}, 1},       {CORE_KEY_ENTER, {13}, 1},
    {CORE_KEY_BACKSPACE, {8}, 1},     {CORE_KEY_TAB, {9}, 1},
    {CORE_KEY_F1, {0, 59}, 2},        {CORE_KEY_F2, {0, 60}, 2},
    {CORE_KEY_F3, {0, 61}, 2},        {CORE_KEY_F4, {0, 62}, 2},
    {CORE_KEY_F5, {0, 63}, 2},        {CORE_KEY_F6, {0, 64}, 2},
    {CORE_KEY_F7, {0, 65}, 2},        {CORE_KEY_F8, {0, 66}, 2},
    {CORE_KEY_F9, {0, 67}, 2},        {CORE_KEY_HOME, {0, 71}, 2},
    {CORE_KEY_UP, {0, 72}, 2},        {CORE_KEY_PAGE_UP, {0, 73}, 2},
    {CORE_KEY_LEFT, {0, 75}, 2},      {CORE_KEY_CLEAR, {0, 76}, 2},
    {CORE_KEY_RIGHT, {0, 77}, 2},     {CORE_KEY_END, {0, 79}, 2},
    {CORE_KEY_DOWN, {0, 80}, 2},      {CORE_KEY_PAGE_DOWN, {0, 81}, 2},
    {CORE_KEY_INSERT, {0, 82}, 2},    {CORE_KEY_DELETE, {0, 83}, 2},
};

// The control characters that keys type, as those keys.
CoreKey controlKey(uint32_t codePoint) {
    switch (codePoint) {
    case 27: return CORE_KEY_ESCAPE;
    case 13: return CORE_KEY_ENTER;
    case 8: return CORE_KEY_BACKSPACE;
    case 9: return CORE_KEY_TAB;
    default: return CORE_KEY_NONE;
    }
}

bool hasPrintableCode(uint32_t codePoint) {
    return codePoint >= 0x20 && codePoint <= 0xFF && codePoint != 0x7F;
}

} // namespace

KeyEffect keyEffectOf(CoreKey key, bool repeat) {
    KeyEffect effect;
    if (key == CORE_KEY_F12) {
        if (!repeat) effect.command = CORE_COMMAND_SAVE;
        return effect;
    }
    // The explicit count keeps the leading 0, so F1 gives the two bytes 0 and 59. A key with no
    // row, such as F10, leaves the codes empty.
    for (const auto &k : kKeyCodes)
        if (k.key == key) effect.codes.assign(k.codes, (size_t)k.count);
    return effect;
}

KeyEffect keyCharacterEffect(uint32_t codePoint) {
    // Going through the key table gives a typed character 13 the same code as the Enter key. None
    // of these keys is F12, so passing false for the repeat changes nothing.
    if (controlKey(codePoint) != CORE_KEY_NONE) return keyEffectOf(controlKey(codePoint), false);
    KeyEffect effect;
    if (hasPrintableCode(codePoint)) effect.codes.push_back((char)codePoint);
    return effect;
}

// The lead byte gives the top bits and the number of bytes to follow, each adding six bits: for C3
// A9, 3 shifted by six is 192, and 0x29 makes it 233.
long keyUtf8Next(const unsigned char *&p) {
    long codePoint;
    int extra;
    if (*p < 0x80) codePoint = *p, extra = 0;
    else if ((*p & 0xE0) == 0xC0) codePoint = *p & 0x1F, extra = 1;
    else if ((*p & 0xF0) == 0xE0) codePoint = *p & 0x0F, extra = 2;
    else if ((*p & 0xF8) == 0xF0) codePoint = *p & 0x07, extra = 3;
    else {
        p++; // a stray continuation byte, or no UTF-8 lead byte at all
        return -1;
    }
    p++;
    for (int i = 0; i < extra; i++, p++) {
        // The terminating zero fails this test too, so a sequence cut off by the end of the text
        // is never read past it.
        if ((*p & 0xC0) != 0x80) return -1; // cut short: the next character starts here
        codePoint = (codePoint << 6) | (*p & 0x3F);
    }
    return codePoint;
}

// The text must not be null. Each decoding step moves at least one byte on, so the loop ends even
// on malformed input.
std::string keyTextCodes(const char *utf8) {
    std::string codes;
    const unsigned char *p = (const unsigned char *)utf8;
    while (*p) {
        const long codePoint = keyUtf8Next(p);
        if (codePoint >= 0) codes += keyCharacterEffect((uint32_t)codePoint).codes;
    }
    return codes;
}
