// Console prompts on standard input and output, and batch generation of shapes.
#include "console.h"

#include <cctype>
#include <climits>
#include <cstdio>
#include <cstdlib>

// Whether a read of this module stopped inside a line, leaving its rest (at least the
// line end) unread. That rest is what the yes/no prompt drops before it asks, as long
// as no other reader of standard input has moved on since.
static int lineLeftOpen = 0;

// Where standard input's buffer stood after a read, to tell whether another reader has
// taken characters since. glibc shows its get area in the FILE record; elsewhere the
// mark is always the same, and this module's own memory decides alone.
struct InputMark {
    const char *next, *end;
    int last; // the character before `next`, -1 when there is none
};

static InputMark inputMark(void) {
#if defined(__GLIBC__)
    const FILE *in = stdin;
    const int last = in->_IO_read_ptr > in->_IO_read_base ? (unsigned char)in->_IO_read_ptr[-1] : -1;
    return {in->_IO_read_ptr, in->_IO_read_end, last};
#else
    return {NULL, NULL, -1};
#endif
}

static InputMark markAfterOwnRead = {NULL, NULL, -1};

static void noteOwnRead(int leftOpen) {
    lineLeftOpen = leftOpen;
    markAfterOwnRead = inputMark();
}

// Whether the line that standard input delivered last still has characters to come.
// After a read of this module that is its own memory; after another reader's, it is
// whether the last character delivered was a line end (not known: taken as ended, so
// that no typed answer is ever dropped).
static int currentLineOpen(void) {
    const InputMark now = inputMark();
    if (now.next == markAfterOwnRead.next && now.end == markAfterOwnRead.end &&
        now.last == markAfterOwnRead.last)
        return lineLeftOpen;
    return now.last >= 0 && now.last != '\n';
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
        int32_t kind, x, y, size, color;
        uint8_t filled;
        randomShapeFields(&kind, &x, &y, &size, &color, &filled);
        Shape *shape = shapeCreate();
        shapeInit(shape, kind, x, y, size, color, filled);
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
