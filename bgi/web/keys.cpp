// Key translation: a pure function of a browser key value and its modifiers.
#include "keys.h"

#include <cstring>

namespace {

// Keys that queue one control character, or 0 and then a code of their own.
const struct {
    const char *name; // the key value of a KeyboardEvent
    char codes[2];
    int count;
} namedKeys[] = {
    {"Escape", {27}, 1},      {"Esc", {27}, 1},       {"Enter", {13}, 1},
    {"Backspace", {8}, 1},    {"Tab", {9}, 1},        {"F1", {0, 59}, 2},
    {"F2", {0, 60}, 2},       {"F3", {0, 61}, 2},     {"F4", {0, 62}, 2},
    {"F5", {0, 63}, 2},       {"F6", {0, 64}, 2},     {"F7", {0, 65}, 2},
    {"F8", {0, 66}, 2},       {"F9", {0, 67}, 2},     {"Home", {0, 71}, 2},
    {"ArrowUp", {0, 72}, 2},  {"Up", {0, 72}, 2},     {"PageUp", {0, 73}, 2},
    {"ArrowLeft", {0, 75}, 2}, {"Left", {0, 75}, 2},  {"Clear", {0, 76}, 2},
    {"ArrowRight", {0, 77}, 2}, {"Right", {0, 77}, 2}, {"End", {0, 79}, 2},
    {"ArrowDown", {0, 80}, 2}, {"Down", {0, 80}, 2},  {"PageDown", {0, 81}, 2},
    {"Insert", {0, 82}, 2},   {"Delete", {0, 83}, 2}, {"Del", {0, 83}, 2},
};

// The one character that `text` holds in UTF-8, or -1 when it holds none or several.
long singleCharacter(const unsigned char *text) {
    long cp;
    int extra;
    if (text[0] < 0x80) cp = text[0], extra = 0;
    else if ((text[0] & 0xE0) == 0xC0) cp = text[0] & 0x1F, extra = 1;
    else if ((text[0] & 0xF0) == 0xE0) cp = text[0] & 0x0F, extra = 2;
    else if ((text[0] & 0xF8) == 0xF0) cp = text[0] & 0x07, extra = 3;
    else return -1;
    for (int i = 1; i <= extra; i++) {
        if ((text[i] & 0xC0) != 0x80) return -1;
        cp = (cp << 6) | (text[i] & 0x3F);
    }
    return text[extra + 1] == '\0' ? cp : -1;
}

} // namespace

std::string webKeyCodes(const char *key, unsigned modifiers) {
    if (key == nullptr || key[0] == '\0') return {};
    for (const auto &k : namedKeys)
        if (strcmp(key, k.name) == 0) return std::string(k.codes, (size_t)k.count);
    const bool shortcut =
        (modifiers & (WEB_KEY_CTRL | WEB_KEY_META)) != 0 && (modifiers & WEB_KEY_ALTGRAPH) == 0;
    if (shortcut) return {};
    const long cp = singleCharacter((const unsigned char *)key);
    if (cp < 0x20 || cp > 0xFF || cp == 0x7F) return {};
    return std::string(1, (char)cp);
}
