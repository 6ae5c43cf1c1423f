// Standard streams on POSIX systems: closed ones opened on /dev/null before main, and
// messages that a broken pipe cannot turn into the program's end.
#include "core/backend.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

namespace {

// A program started with standard input, output or error closed would hand that
// number to the first file or socket opened (the X connection, a font file), and a
// message meant for standard error would then go into it. So each closed one is opened
// on /dev/null, before main and so before anything of the program opens a file.
void openClosedStandardDescriptors() {
    for (int fd = 0; fd <= 2; fd++) {
        if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
        const int opened = open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
        if (opened >= 0 && opened != fd) close(opened); // fd was taken meanwhile; never here
    }
}

const bool standardDescriptorsOpen = (openClosedStandardDescriptors(), true);

// Writes the whole line to standard error. A broken pipe there must not end the
// program, so SIGPIPE is held back on this thread for the write and a signal the
// write raised is taken back before the thread's mask is restored.
} // namespace

void streamsWriteError(const std::string &line) {
    sigset_t pipe, saved;
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    sigset_t pending;
    sigpending(&pending);
    const bool alreadyPending = sigismember(&pending, SIGPIPE) == 1;
    pthread_sigmask(SIG_BLOCK, &pipe, &saved);
    // Whatever else went there first stays first.
    bool broken = fflush(stderr) != 0 && errno == EPIPE;
    for (size_t done = 0; done < line.size();) {
        const ssize_t n = write(2, line.data() + done, line.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            broken = broken || errno == EPIPE;
            break;
        }
        done += (size_t)n;
    }
    if (broken && !alreadyPending) {
        const timespec now = {0, 0};
        sigtimedwait(&pipe, nullptr, &now);
    }
    pthread_sigmask(SIG_SETMASK, &saved, nullptr);
}

