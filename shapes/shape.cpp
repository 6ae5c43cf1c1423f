// Shapes: the record, random values and rendering.
#include "shape.h"

#include "bgi.h"

#include <cstdio>
#include <cstdlib>

// Fills shape records, from given or random values, and draws them through the BGI calls. Drawing
// funnels into drawShape, which picks an outline or filled figure by kind; the list functions call
// it for one node after another. Those walks use the list's own cursor, so they end any iteration
// the caller had under way on the same list.
Shape *shapeCreate(void) {
    Shape *shape = (Shape *)malloc(sizeof(Shape));
    if (shape == NULL) {
        fprintf(stderr, "blotterwhimsey: out of memory allocating a shape\n");
        exit(EXIT_FAILURE);
    }
    return shape;
}

void shapeDestroy(Shape *shape) { free(shape); }

void shapeInit(Shape *shape, int32_t kind, int32_t x, int32_t y, int32_t size, int32_t color,
               uint8_t filled) {
    shape->kind = kind;
    shape->x = x;
    shape->y = y;
    shape->size = size;
    shape->color = color;
    shape->filled = filled != 0 ? 1 : 0;
}

int32_t randomInt(int32_t low, int32_t high) {
    if (high < low) {
        int32_t swap = low;
        low = high;
        high = swap;
    }
    // In 64 bits, so that no pair of int bounds overflows.
    const int64_t span = (int64_t)high - low + 1;
    // For bounds 30 and 266 the span is 237, so a rand value of 500 leaves 26 and gives 56.
    return (int32_t)(low + rand() % span);
}

// Each draw is its own statement, which fixes the order of the rand calls; reordering them changes
// the shapes a given seed yields.
void randomShapeFields(int32_t *kind, int32_t *x, int32_t *y, int32_t *size, int32_t *color,
                       uint8_t *filled) {
    *x = randomInt(0, 800);
    *y = randomInt(30, 600);
    *size = randomInt(30, 266);
    *filled = randomInt(0, 1) != 0 ? 1 : 0;
    *kind = randomInt(0, 2);
    *color = randomInt(1, 15);
}

void shapeInitRandom(Shape *shape) {
    int32_t kind, x, y, size, color;
    uint8_t filled;
    randomShapeFields(&kind, &x, &y, &size, &color, &filled);
    shapeInit(shape, kind, x, y, size, color, filled);
}

// Shape coordinates are computed in 64 bits and brought back into int range, so that
// no record, however large its values, overflows on the way to the kit.
static int clampToInt(int64_t v) {
    return (int)(v < INT32_MIN ? INT32_MIN : v > INT32_MAX ? INT32_MAX : v);
}

// The box's corners lie `size` apart; an odd size's extra pixel goes right and down.
static void drawBox(const Shape &s) {
    // Size 5 at x 10 gives h 2 and g 3, so the box runs from 8 to 13.
    const int64_t h = s.size / 2, g = ((int64_t)s.size + 1) / 2;
    const int left = clampToInt(s.x - h), top = clampToInt(s.y - h);
    const int right = clampToInt(s.x + g), bottom = clampToInt(s.y + g);
    if (s.filled) {
        const int corners[8] = {left, top, right, top, right, bottom, left, bottom};
        setfillstyle(SOLID_FILL, s.color);
        fillpoly(4, corners);
    } else {
        setcolor(s.color);
        rectangle(left, top, right, bottom);
    }
}

static void drawOval(const Shape &s, int xRadius) {
    if (s.filled) {
        setfillstyle(SOLID_FILL, s.color);
        fillellipse(s.x, s.y, xRadius, s.size);
    } else {
        setcolor(s.color);
        ellipse(s.x, s.y, 0, 360, xRadius, s.size);
    }
}

void drawShape(Shape shape) {
    // An ellipse of size 40 gets radii 80 and 40; doubling happens in 64 bits and is then clamped.
    if (shape.kind == SHAPE_CIRCLE)
        drawOval(shape, shape.size);
    else if (shape.kind == SHAPE_BOX)
        drawBox(shape);
    else
        drawOval(shape, clampToInt(2 * (int64_t)shape.size));
}

void showShape(const Shape *shape) {
    clearviewport();
    drawShape(*shape);
}

void showShapesOfKind(List *shapes, int32_t kind) {
    clearviewport();
    listFirst(shapes);
    // Tests the cursor, not listNext's result, because a null item also returns null and would end
    // the walk early.
    for (int i = 0; i < listCount(shapes) && shapes->cursor != NULL; i++) {
        const Shape *shape = (const Shape *)shapes->cursor->data;
        if (shape != NULL && shape->kind == kind) drawShape(*shape);
        listNext(shapes);
    }
}

void drawAllShapes(List *shapes, int32_t count) {
    listFirst(shapes);
    // With count 2 on a list of five, the cursor is left on the third node.
    for (int32_t i = 0; i < count && shapes->cursor != NULL; i++) {
        const Shape *shape = (const Shape *)shapes->cursor->data;
        if (shape != NULL) drawShape(*shape);
        listNext(shapes);
    }
}
