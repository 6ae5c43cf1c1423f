// The shape record, random shape values, and drawing shapes through the BGI interface.
#pragma once

#include "list.h"

#include <cstdint>

// One remembered shape. (x, y) is the centre in viewport coordinates; size is a
// circle's radius, a box's side and an ellipse's vertical radius (its horizontal
// radius is twice that).
typedef struct Shape {
    int32_t kind;  // SHAPE_CIRCLE, SHAPE_BOX, SHAPE_ELLIPSE; any other value draws as an ellipse
    int32_t x;
    int32_t y;
    int32_t size;
    int32_t color; // BGI colour number
    uint8_t filled; // 0: outline; any other value: filled
} Shape;

enum { SHAPE_CIRCLE = 0, SHAPE_BOX = 1, SHAPE_ELLIPSE = 3 };

// A new heap shape with its fields unset; release it with shapeDestroy or free. Exits
// the process with a message on standard error when the heap is exhausted.
Shape *shapeCreate(void);
void shapeDestroy(Shape *shape);
// Stores the six values, the kind unchanged; filled is stored as 0 or 1.
void shapeInit(Shape *shape, int32_t kind, int32_t x, int32_t y, int32_t size, int32_t color,
               uint8_t filled);

// low + (rand() mod (high - low + 1)): one value of rand per call. Needs high >= low;
// reversed bounds are swapped.
int32_t randomInt(int32_t low, int32_t high);
// Six random values, drawn in this order: x 0..800, y 30..600, size 30..266,
// filled 0..1, kind 0..2, color 1..15.
void randomShapeFields(int32_t *kind, int32_t *x, int32_t *y, int32_t *size, int32_t *color,
                       uint8_t *filled);
// Stores six values of randomShapeFields in the shape.
void shapeInitRandom(Shape *shape);

// Draws the shape over the current picture. A filled shape sets only the fill, so its
// border takes the drawing colour in force; an outline shape sets only the drawing colour.
void drawShape(Shape shape);
// Clears the viewport and draws the shape alone.
void showShape(const Shape *shape);
// Clears the viewport and draws, in list order, every listed shape of that kind.
void showShapesOfKind(List *shapes, int32_t kind);
// Draws the first `count` listed shapes in list order over the picture; stops at the
// end of the list when count is larger, and draws nothing when it is 0 or less.
void drawAllShapes(List *shapes, int32_t count);
