// The desktop's file chooser for "Save image as...": GTK 3's, loaded when first needed,
// on a thread of its own so that the window goes on showing the picture meanwhile.
#pragma once

#include <string>

// Starts the Save dialog with `suggested` as the file name and returns at once; `done`
// is later called on the dialog's thread with the chosen path (UTF-8), or with an empty
// path when the user cancelled, or with an empty path and the reason in `error` when no
// dialog can be shown (GTK 3 not installed, no display for it). The dialog belongs to
// the X window `parent` (0: none): transient for it, centred on it, inside the work area
// of its screen, and given the keyboard. While one is open, brings that one forward
// instead and returns true. False, with the reason, when no thread can start for it.
// Without a D-Bus session (no DBUS_SESSION_BUS_ADDRESS, no bus in XDG_RUNTIME_DIR),
// has GTK keep its settings in memory and look for no accessibility bus, so that the
// chooser writes no warnings to standard error; a choice the user made stays. Sets
// environment variables: call it while the process has one thread.
void fileChooserPrepare(void);
bool fileChooserStart(const char *suggested, unsigned long parent,
                      void (*done)(const std::string &path, const std::string &error),
                      std::string &error);
