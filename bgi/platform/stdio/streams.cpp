// Messages to standard error through stdio alone, for systems without POSIX signals.
#include "core/backend.h"

#include <cstdio>

void streamsWriteError(const std::string &line) {
    fputs(line.c_str(), stderr);
    fflush(stderr);
}
