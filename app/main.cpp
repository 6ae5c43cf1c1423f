// Blotterwhimsey: draws random boxes, circles and ellipses on single-key commands.
#include "bgi.h"
#include "list.h"
#include "shell.h"

#include <cstdlib>
#include <ctime>

// The shapes live until the process ends, so the list is never released.
static List *shapes;

int main(int, char **) {
    shapes = listCreate();
    srand((unsigned)time(NULL));
    setUpCanvas();
    SetForegroundWindow(bgiCurrentWindowHandle());
    commandLoop(shapes);
    return 0;
}
