// The layer's one writer of messages to standard error, one implementation per kind of
// system.
#pragma once

#include <string>

// Writes the whole line to standard error, after whatever stdio holds for it. Never
// ends or stops the program, whatever standard error is (closed, a broken pipe, full).
void streamsWriteError(const std::string &line);
