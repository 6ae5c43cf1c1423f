// Reads a file descriptor to its end, for the output of child processes.
#pragma once

#include <cerrno>
#include <chrono>
#include <string>
#include <unistd.h>
#if !defined(_WIN32) && !defined(__EMSCRIPTEN__)
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <thread>
#endif

// Reads until the end of the data, or for at most `timeoutMs` (then what came so far):
// a writer that keeps its end open, such as a process that outlived the one it was
// started by, cannot hold the reader for ever.
inline std::string readAll(int fd, int timeoutMs = 30000) {
    std::string out;
    char buf[4096];
#if defined(_WIN32) || defined(__EMSCRIPTEN__)
    (void)timeoutMs; // files only here, and a file ends
    ssize_t n;
    while ((n = read(fd, buf, sizeof buf)) > 0) out.append(buf, (size_t)n);
#else
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                              end - std::chrono::steady_clock::now()).count();
        if (left <= 0) break;
        pollfd p{fd, POLLIN, 0};
        const int ready = poll(&p, 1, (int)left);
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) break;
        const ssize_t n = read(fd, buf, sizeof buf);
        if (n <= 0) break;
        out.append(buf, (size_t)n);
    }
#endif
    return out;
}

#if !defined(_WIN32) && !defined(__EMSCRIPTEN__)
// Waits for a child to end, at most `timeoutMs`; one still running then is killed. Gives
// its wait status (that of the kill when it had to be killed).
inline int reapChild(pid_t pid, int timeoutMs = 30000) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    int status = 0;
    while (std::chrono::steady_clock::now() < end) {
        if (waitpid(pid, &status, WNOHANG) == pid) return status;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    return status;
}
#endif
