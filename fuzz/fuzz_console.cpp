// Fuzz target: arbitrary standard input for the console prompts, against a reference
// model of the "%i" rules (built on strtoll) and of the yes/no dialogue.
#include "console.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

void check(bool ok) {
    if (!ok) abort();
}

// What promptShapeCount should return, and how much of s it should consume.
int32_t modelCount(const std::string &s, size_t &pos) {
    while (pos < s.size() && isspace((unsigned char)s[pos])) pos++;
    const std::string rest = s.substr(pos);
    const char *start = rest.c_str();
    char *end = nullptr;
    errno = 0;
    const long long v = strtoll(start, &end, 0);
    size_t used = (size_t)(end - start);
    if (used == 0) { // no number: a sign alone is consumed, the next character is not
        if (!rest.empty() && (rest[0] == '+' || rest[0] == '-')) pos++;
        return 0;
    }
    // strtoll takes "0x" without hex digits as the 0 alone; the reader consumes the x too.
    const size_t sign = rest[0] == '+' || rest[0] == '-';
    if (used == sign + 1 && rest[sign] == '0' && used < rest.size() &&
        (rest[used] == 'x' || rest[used] == 'X'))
        used++;
    pos += used;
    return v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : (int32_t)v;
}

// What askContinue should return, the prompts it writes, and where it leaves s.
int modelContinue(const std::string &s, size_t &pos, bool &lineOpen, int &prompts) {
    for (;;) {
        if (lineOpen) {
            while (pos < s.size() && s[pos] != '\n') pos++;
            if (pos < s.size()) pos++;
            lineOpen = false;
        }
        prompts++;
        if (pos >= s.size()) return 0;
        const unsigned char ch = (unsigned char)s[pos++];
        lineOpen = ch != '\n';
        if (toupper(ch) == 'Y') return 1;
        if (toupper(ch) == 'N') return 0;
    }
}

size_t countOf(const std::string &text, const std::string &what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) n++;
    return n;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size == 0) return 0;
    const uint8_t plan = data[0]; // bit i: the i-th step reads a count (1) or asks (0)
    const std::string input((const char *)data + 1, size - 1);

    FILE *savedIn = stdin, *savedOut = stdout;
    char *written = nullptr;
    size_t writtenSize = 0;
    stdin = fmemopen((void *)input.data(), input.size() ? input.size() : 1, "r");
    if (input.empty()) fgetc(stdin); // an empty stream
    stdout = open_memstream(&written, &writtenSize);
    consoleForgetLine();

    size_t pos = 0;
    bool lineOpen = false;
    int prompts = 0, counts = 0;
    for (int step = 0; step < 4; step++) {
        if (plan >> step & 1) {
            const int32_t expected = modelCount(input, pos);
            lineOpen = pos < input.size();
            counts++;
            check(promptShapeCount() == expected);
        } else {
            const int expected = modelContinue(input, pos, lineOpen, prompts);
            check(askContinue() == expected);
        }
    }
    std::string unread;
    for (int ch; (ch = getchar()) != EOF;) unread.push_back((char)ch);
    fclose(stdout);
    fclose(stdin);
    stdin = savedIn;
    stdout = savedOut;
    const std::string out(written, writtenSize);
    free(written);
    check(unread == input.substr(std::min(pos, input.size())));
    check(countOf(out, "Continue? Y/N: ") == (size_t)prompts);
    check(countOf(out, "Enter the number of shapes to draw: ") == (size_t)counts);
    return 0;
}
