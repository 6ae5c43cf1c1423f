// Console prompts on standard input and output, and batch generation of shapes.
#include "console.h"

#include <cctype>
#include <climits>
#include <cstdio>
#include <cstdlib>
#if defined(__EMSCRIPTEN__)
#include <stdio_ext.h>
#endif

// Whether a read of this module stopped inside a line, leaving its rest (at least the
// line end) unread. That rest is what the yes/no prompt drops before it asks, as long
// as no other reader of standard input has moved on since.
static int lineLeftOpen = 0;

// What standard input has taken in and not yet delivered: where that starts, how many
// characters it holds, and the character delivered before it (-1 when not seen). Each C
// library shows it its own way; the view tells whether another reader has taken
// characters since this module's own read, and whether it stopped inside a line.
struct InputView {
    const char *next;
    size_t ahead;
    int last;
};

static InputView inputView(void) {
    const FILE *in = stdin;
#if defined(__GLIBC__)
    // glibc's get area is in the FILE record.
    const int last = in->_IO_read_ptr > in->_IO_read_base ? (unsigned char)in->_IO_read_ptr[-1] : -1;
    return {in->_IO_read_ptr, (size_t)(in->_IO_read_end - in->_IO_read_ptr), last};
#elif defined(_WIN32) && !defined(_UCRT)
    // msvcrt's FILE record is public: _ptr is the next character of the buffer at _base,
    // _cnt the number of characters from there on.
    const int last = in->_ptr != NULL && in->_base != NULL && in->_ptr > in->_base
                         ? (unsigned char)in->_ptr[-1]
                         : -1;
    return {in->_ptr, in->_cnt > 0 ? (size_t)in->_cnt : 0, last};
#elif defined(__EMSCRIPTEN__)
    // musl shows the characters ahead, but not the buffer's start: the character before
    // them is read only where they are known to lie within the buffer (lastTakenSince).
    size_t ahead = 0;
    const char *next = __freadptr(const_cast<FILE *>(in), &ahead);
    return {next, next != NULL ? ahead : 0, -1};
#else
    (void)in;
    return {NULL, 0, -1}; // nothing seen: this module's own memory decides alone
#endif
}

static InputView markAfterOwnRead = {NULL, 0, -1};

static void noteOwnRead(int leftOpen) {
    lineLeftOpen = leftOpen;
    markAfterOwnRead = inputView();
}

static int sameView(InputView a, InputView b) {
    return a.next == b.next && a.ahead == b.ahead && a.last == b.last;
}

// The character delivered last, where the view does not show it: when the characters
// now ahead are the tail of those that were ahead after this module's read, another
// reader took the ones between, and the last of them is still in the buffer.
static int lastTakenSince(InputView mark, InputView now) {
    if (mark.next == NULL || now.next == NULL || now.next <= mark.next) return -1;
    if (now.next > mark.next + mark.ahead || now.next + now.ahead != mark.next + mark.ahead)
        return -1;
    return (unsigned char)now.next[-1];
}

// Whether the line that standard input delivered last still has characters to come.
// After a read of this module that is its own memory; after another reader's, it is
// whether the last character delivered was a line end (not known: taken as ended, so
// that no typed answer is ever dropped).
static int currentLineOpen(void) {
    const InputView now = inputView();
    if (sameView(now, markAfterOwnRead)) return lineLeftOpen;
    const int last = now.last >= 0 ? now.last : lastTakenSince(markAfterOwnRead, now);
    return last >= 0 && last != '\n';
}

static int digitValue(int ch) {
    if (ch >= '0' && ch <= '9') return ch - '0';
    if (ch >= 'a' && ch <= 'f') return ch - 'a' + 10;
    if (ch >= 'A' && ch <= 'F') return ch - 'A' + 10;
    return 99;
}

// Reads digits of the base into magnitude, saturating just beyond the int32 range.
// Returns whether at least one digit was read; the stopping character is put back.
static int readDigits(int base, int64_t *magnitude) {
    int any = 0;
    int ch;
    while ((ch = getchar()) != EOF && digitValue(ch) < base) {
        any = 1;
        *magnitude = *magnitude * base + digitValue(ch);
        if (*magnitude > (int64_t)INT32_MAX + 1) *magnitude = (int64_t)INT32_MAX + 1;
    }
    if (ch != EOF) ungetc(ch, stdin);
    noteOwnRead(ch != EOF);
    return any;
}

// The "%i" conversion without its undefined cases. Returns 0 when no number is there.
static int32_t readInteger(void) {
    int ch;
    do ch = getchar();
    while (ch != EOF && isspace(ch));
    if (ch == EOF) {
        noteOwnRead(0);
        return 0;
    }
    int negative = 0;
    if (ch == '+' || ch == '-') {
        negative = ch == '-';
        ch = getchar();
    }
    int64_t magnitude = 0;
    if (ch == '0') {
        const int next = getchar();
        if (next == 'x' || next == 'X') {
            // "0x" followed by no hex digit: the 0 was the number, and the x is consumed.
            readDigits(16, &magnitude);
        } else {
            if (next != EOF) ungetc(next, stdin);
            readDigits(8, &magnitude);
        }
    } else {
        if (ch != EOF) ungetc(ch, stdin);
        readDigits(10, &magnitude);
    }
    if (negative) magnitude = -magnitude;
    if (magnitude > INT32_MAX) return INT32_MAX;
    if (magnitude < INT32_MIN) return INT32_MIN;
    return (int32_t)magnitude;
}

int32_t promptShapeCount(void) {
    fputs(SHAPE_COUNT_PROMPT, stdout);
    fflush(stdout);
    return readInteger();
}

Shape *allocShapeArray(int32_t count) {
    const size_t records = count > 0 ? (size_t)count : 1;
    Shape *block = NULL;
    if (records <= SIZE_MAX / sizeof(Shape)) block = (Shape *)malloc(records * sizeof(Shape));
    if (block == NULL) {
        fputs(SHAPE_ARRAY_ERROR, stdout);
        exit(1);
    }
    return block;
}

void addRandomShapes(List *shapes, int32_t count) {
    for (int32_t i = 0; i < count; i++) {
        Shape *shape = shapeCreate();
        shapeInitRandom(shape);
        listInsert(shapes, shape);
    }
}

// Drops the rest of the line that standard input delivered last, its line end
// included; nothing when that line has ended, so that no later line is touched and a
// terminal is not waited on.
static void dropOpenLine(void) {
    if (!currentLineOpen()) return;
    int ch;
    do ch = getchar();
    while (ch != EOF && ch != '\n');
    noteOwnRead(0);
}

int askContinue(void) {
    for (;;) {
        dropOpenLine();
        fputs(CONTINUE_PROMPT, stdout);
        fflush(stdout);
        const int ch = getchar();
        noteOwnRead(ch != EOF && ch != '\n');
        if (ch == EOF) return 0; // no answer can come
        const int answer = toupper(ch);
        if (answer == 'Y') return 1;
        if (answer == 'N') return 0;
    }
}

void consoleForgetLine(void) { noteOwnRead(0); }
