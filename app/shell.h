// The application shell: canvas set-up, the keyboard wait and the command loop.
#pragma once

#include "list.h"

#include <cstdint>

// What the keyboard wait gives when no key came; a typed '0' is the same as none.
#define NO_KEY '0'
#define ESC_KEY 27

#define WINDOW_TITLE "Blotterwhimsey"
#define BANNER_TEXT "| [B]ox || [C]ircle || [E]llipse || [D]raw || [W]ipe || [Q]uit |"
#define COMMAND_WAIT_MS 60000
#define POLL_INTERVAL_MS 50

// Opens the 800x600 window at (350, 250), writes the command banner at (90, 4) and sets
// the drawing viewport below it, from (0, 30) to the window's edges, clipping on.
// Returns the window number that initwindow gave.
int setUpCanvas(void);
// Writes the banner and sets the drawing viewport on an open canvas; returns `window`.
int prepareCanvas(int window);
// Drops every code waiting in the key queue; an ESC among them ends the process (0).
void flushKeys(void);
// The oldest waiting code, or NO_KEY when none waits; never waits itself.
char pollKey(void);
// Flushes, then polls every 50 ms until a key other than NO_KEY comes, and returns it,
// or returns NO_KEY once timeoutMs has passed (at least one poll is made). ESC ends the
// process with status 0.
char waitForKey(int32_t timeoutMs);
// Carries out the command of one key on the shape list (b c e add and show a shape,
// B C E show one kind, D d draw all, W w wipe, Q clears); other keys do nothing.
// Returns 1 when the key asks to quit, else 0.
int runCommand(List *shapes, char key);
// Waits for keys and runs their commands until Q.
void commandLoop(List *shapes);
