// A whole scripted session for the memory checker: thousands of shapes made, shown by
// kind, redrawn and wiped, on a live window (SDL's dummy driver), ending with Q.
#include "bgi.h"
#include "list.h"
#include "shell.h"

#include <cstdio>
#include <cstdlib>
#include <initializer_list>

static List *shapes; // like the program's, it lives until the process ends

int main() {
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    shapes = listCreate();
    srand(11);
    if (setUpCanvas() != 0) return 2;
    const char adds[] = "bce";
    int made = 0;
    for (int round = 0; round < 20; round++) {
        for (int i = 0; i < 150; i++, made++) runCommand(shapes, adds[(i * 7 + round) % 3]);
        for (char key : {'B', 'C', 'E', 'D', 'd', 'q', '0'}) runCommand(shapes, key);
        runCommand(shapes, round % 2 ? 'W' : 'w');
    }
    for (int i = 0; i < 50; i++, made++) runCommand(shapes, 'b');
    printf("session: %d shapes made, %d left at the end\n", made, listCount(shapes));
    return runCommand(shapes, 'Q') == 1 ? 0 : 1;
}
