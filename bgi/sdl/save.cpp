// Saving the picture on POSIX systems.
#include "save.h"

#include "backend.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>

namespace {

// Creates the first blotterwhimsey-N.bmp that does not exist; -1 with errno on failure.
int createNumbered(std::string &name) {
    for (int n = 1; n < 100000; n++) {
        name = "blotterwhimsey-" + std::to_string(n) + ".bmp";
        // O_EXCL makes the test and the creation one step, so a file that another process creates
        // meanwhile is never overwritten.
        const int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        // Only a taken name moves on to the next number; other errors, such as a directory without
        // write permission, end the search.
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    errno = EEXIST;
    return -1;
}

// A write may take only part of the bytes, so the loop resumes at `done` until all are written.
bool writeAll(int fd, const std::vector<uint8_t> &bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += (size_t)n;
    }
    return true;
}

void sayFailure(const std::string &what, int error) {
    coreMessage((what + ": " + strerror(error)).c_str());
}

} // namespace

void savePictureFile(void) {
    std::string name;
    const int fd = createNumbered(name);
    if (fd < 0) return sayFailure("cannot save the picture", errno);
    bool saved = writeAll(fd, coreEncodeBmp());
    // Kept now, since close and unlink may change errno.
    int error = errno;
    // close can report a delayed write error; an earlier failure keeps its own reason.
    if (close(fd) != 0 && saved) saved = false, error = errno;
    if (saved) return;
    unlink(name.c_str()); // no cut picture left behind
    sayFailure("cannot save " + name, error);
}
