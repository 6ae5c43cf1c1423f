// Reads a file descriptor to its end, for the output of child processes.
#pragma once

#include <string>
#include <unistd.h>

inline std::string readAll(int fd) {
    std::string out;
    char buf[4096];
    ssize_t n;
    while ((n = read(fd, buf, sizeof buf)) > 0) out.append(buf, (size_t)n);
    return out;
}
