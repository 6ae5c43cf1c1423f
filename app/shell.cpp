// The application shell: canvas, keyboard wait and command loop.
#include "shell.h"

#include "bgi.h"
#include "shape.h"

#include <cstdlib>

int setUpCanvas(void) { return prepareCanvas(initwindow(800, 600, WINDOW_TITLE, 350, 250, false, true)); }

int prepareCanvas(int window) {
    settextstyle(9, 0, 1);
    outtextxy(90, 4, BANNER_TEXT);
    // Set only after the banner is out: from here the drawing origin is (0, 30), so the banner's y
    // of 4 counts from the window's top and a later clearviewport leaves the banner standing.
    setviewport(0, 30, getmaxx(), getmaxy(), 1);
    return window;
}

void flushKeys(void) {
    while (kbhit()) {
        if ((char)getch() == ESC_KEY) exit(0);
    }
}

char pollKey(void) { return kbhit() ? (char)getch() : NO_KEY; }

char waitForKey(int32_t timeoutMs) {
    flushKeys();
    // 60000 ms gives 1200 polls; a timeout under 50 gives 0, yet the loop still polls and delays
    // once before its test.
    const int32_t polls = timeoutMs / POLL_INTERVAL_MS;
    int32_t made = 0;
    for (;;) {
        const char key = pollKey();
        if (key == ESC_KEY) exit(0);
        if (key != NO_KEY) return key;
        delay(POLL_INTERVAL_MS);
        made++;
        if (made >= polls) return NO_KEY;
    }
}

// Makes a random shape, gives it the asked kind, remembers it and shows it alone.
static void addShape(List *shapes, int32_t kind) {
    Shape *shape = shapeCreate();
    shapeInitRandom(shape);
    // Must follow shapeInitRandom, which sets a random kind of its own.
    shape->kind = kind;
    // From here the list holds the shape, until a wipe releases it through listClearWithData.
    listInsert(shapes, shape);
    showShape(shape);
}

int runCommand(List *shapes, char key) {
    switch (key) {
    case 'b': addShape(shapes, SHAPE_BOX); break;
    case 'c': addShape(shapes, SHAPE_CIRCLE); break;
    case 'e': addShape(shapes, SHAPE_ELLIPSE); break;
    case 'B': showShapesOfKind(shapes, SHAPE_BOX); break;
    case 'C': showShapesOfKind(shapes, SHAPE_CIRCLE); break;
    case 'E': showShapesOfKind(shapes, SHAPE_ELLIPSE); break;
    case 'D':
    case 'd': drawAllShapes(shapes, listCount(shapes)); break;
    case 'W':
    case 'w':
        clearviewport();
        listClearWithData(shapes);
        break;
    case 'Q':
        clearviewport();
        return 1;
    default: break; // no command: q, NO_KEY, the 0 of a special key, digits, ...
    }
    return 0;
}

void commandLoop(List *shapes) {
    // A timed-out wait yields NO_KEY, which runCommand ignores with 0, so an idle minute just
    // starts another wait.
    while (!runCommand(shapes, waitForKey(COMMAND_WAIT_MS))) {
    }
}
