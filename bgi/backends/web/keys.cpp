// Key translation: a pure function of a browser key value and its modifiers.
#include "backends/web/keys.h"

#include <cstring>

namespace {

// The page's key values of the key table's keys. F12 and the other keys without a
// code stay out: the browser keeps them (its developer tools, full screen, ...).
const struct {
    const char *name; // the key value of a KeyboardEvent
    CoreKey key;
} kNamedKeys[] = {
    {"Escape", CORE_KEY_ESCAPE},    {"Esc", CORE_KEY_ESCAPE},     {"Enter", CORE_KEY_ENTER},
    {"Backspace", CORE_KEY_BACKSPACE}, {"Tab", CORE_KEY_TAB},      {"F1", CORE_KEY_F1},
    {"F2", CORE_KEY_F2},            {"F3", CORE_KEY_F3},          {"F4", CORE_KEY_F4},
    {"F5", CORE_KEY_F5},            {"F6", CORE_KEY_F6},          {"F7", CORE_KEY_F7},
    {"F8", CORE_KEY_F8},            {"F9", CORE_KEY_F9},          {"Home", CORE_KEY_HOME},
    {"ArrowUp", CORE_KEY_UP},       {"Up", CORE_KEY_UP},          {"PageUp", CORE_KEY_PAGE_UP},
    {"ArrowLeft", CORE_KEY_LEFT},   {"Left", CORE_KEY_LEFT},      {"Clear", CORE_KEY_CLEAR},
    {"ArrowRight", CORE_KEY_RIGHT}, {"Right", CORE_KEY_RIGHT},    {"End", CORE_KEY_END},
    {"ArrowDown", CORE_KEY_DOWN},   {"Down", CORE_KEY_DOWN},      {"PageDown", CORE_KEY_PAGE_DOWN},
    {"Insert", CORE_KEY_INSERT},    {"Delete", CORE_KEY_DELETE},  {"Del", CORE_KEY_DELETE},
};

// The one character that `text` holds in UTF-8, or -1 when it holds none or several.
long singleCharacter(const unsigned char *text) {
    const long codePoint = keyUtf8Next(text);
    return *text == '\0' ? codePoint : -1;
}

} // namespace

CoreKey webKeyOf(const char *key) {
    if (key != nullptr)
        for (const auto &k : kNamedKeys)
            if (strcmp(key, k.name) == 0) return k.key;
    return CORE_KEY_NONE;
}

std::string webKeyCodes(const char *key, unsigned modifiers) {
    if (key == nullptr || key[0] == '\0') return {};
    const CoreKey named = webKeyOf(key);
    if (named != CORE_KEY_NONE) return keyEffectOf(named, false).codes;
    const bool shortcut =
        (modifiers & (WEB_KEY_CTRL | WEB_KEY_META)) != 0 && (modifiers & WEB_KEY_ALTGRAPH) == 0;
    if (shortcut) return {};
    const long codePoint = singleCharacter((const unsigned char *)key);
    if (codePoint < 0x20) return {}; // malformed, or a control character as text
    return keyCharacterEffect((uint32_t)codePoint).codes;
}
