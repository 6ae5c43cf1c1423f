// Asks for an array of shapes too large for the heap; the program must write the
// message and exit with status 1, so returning 0 here means a fault.
#include "console.h"

#include <cstdint>
#include <cstdlib>

int main() {
    Shape *shapes = allocShapeArray(INT32_MAX);
    free(shapes);
    return 0;
}
