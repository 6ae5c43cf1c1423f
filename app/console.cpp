// Console prompts on standard input and output, and batch generation of shapes.
#include "console.h"

#include <cctype>
#include <climits>
#include <cstdio>
#include <cstdlib>

// Whether a read of this module stopped inside a line, leaving its rest (at least the
// line end) unread. That rest is what the yes/no prompt drops before it asks.
static int lineLeftOpen = 0;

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
    lineLeftOpen = ch != EOF;
    return any;
}

// The "%i" conversion without its undefined cases. Returns 0 when no number is there.
static int32_t readInteger(void) {
    int ch;
    do ch = getchar();
    while (ch != EOF && isspace(ch));
    if (ch == EOF) {
        lineLeftOpen = 0;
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

// Drops the rest of the line that the last read stopped in.
static void dropOpenLine(void) {
    if (!lineLeftOpen) return;
    int ch;
    do ch = getchar();
    while (ch != EOF && ch != '\n');
    lineLeftOpen = 0;
}

int askContinue(void) {
    for (;;) {
        dropOpenLine();
        fputs(CONTINUE_PROMPT, stdout);
        fflush(stdout);
        const int ch = getchar();
        if (ch == EOF) return 0; // no answer can come
        lineLeftOpen = ch != '\n';
        const int answer = toupper(ch);
        if (answer == 'Y') return 1;
        if (answer == 'N') return 0;
    }
}

void consoleForgetLine(void) { lineLeftOpen = 0; }
