// Blotterwhimsey: draws random boxes, circles and ellipses on single-key commands.
#include "bgi.h"
#include "list.h"
#include "shell.h"

#include <cstdlib>
#include <ctime>

int main(int, char **) {
    List *shapes = listCreate(); // lives until the process ends
    srand((unsigned)time(NULL));
    setUpCanvas();
    SetForegroundWindow(bgiCurrentWindowHandle());
    commandLoop(shapes);
    return 0;
}
