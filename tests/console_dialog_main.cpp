// A console dialogue for the terminal tests: the shape count, one character taken by the
// caller, then the yes/no question; prints "result=" and count * 10 + the answer.
#include "console.h"

#include <cstdio>

int main() {
    const long count = promptShapeCount();
    getchar(); // the caller's own read: the line end, or the character after the number
    const long result = count * 10 + askContinue();
    printf("\nresult=%ld\n", result);
    return 0;
}
