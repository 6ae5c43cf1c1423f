// Console dialogue and batch generation: a shape-count prompt, a yes/no prompt, an
// array of shape records and a batch of random shapes for a list.
#pragma once

#include "list.h"
#include "shape.h"

#include <cstdint>

#define SHAPE_COUNT_PROMPT "\n\n\tEnter the number of shapes to draw: "
#define CONTINUE_PROMPT "Continue? Y/N: "
#define SHAPE_ARRAY_ERROR "Error creating array of shapes\n"

// Writes the count prompt and reads one integer from standard input by the rules of
// "%i": white space (line ends too) skipped, an optional sign, then hexadecimal after
// 0x or 0X, octal after a leading 0, decimal otherwise. The first character that cannot
// continue the number stays unread. A number beyond the int32 range is clamped to its
// nearest end; when no number can be read (no digit, or the end of input) the result
// is 0.
int32_t promptShapeCount(void);
// A heap block of count Shape records, fields unset; the caller frees it. A count of 0
// or less gives a block of one record. When the heap cannot supply it, writes
// "Error creating array of shapes" to standard output and exits with status 1.
Shape *allocShapeArray(int32_t count);
// Appends count random shapes (six rand values each) to the list, in the order made;
// nothing for a count of 0 or less. The list's cursor stays where it was.
void addRandomShapes(List *shapes, int32_t count);
// Drops what is left of the line that standard input delivered last (to this module's
// readers or to any other; nothing when that line has ended), asks "Continue? Y/N: "
// and takes the first character of the next line: 1 for Y or y, 0 for N or n; anything
// else asks again. At the end of input or on a read error the answer is 0.
int askContinue(void);
// Forgets a line left partly read, for when standard input is replaced by a new stream.
void consoleForgetLine(void);
