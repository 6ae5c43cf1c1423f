// Saving the picture on POSIX systems. The picture is written whole into a file that no
// one else can reach by name (an unnamed file, or one of a fresh temporary name created
// exclusively, never a fixed name a user's file could hold), and only then named: for a
// numbered name, the first free blotterwhimsey-N.bmp by a link, which never replaces a
// file; for a chosen name, by a rename over it from a fresh name in the same folder. So no
// damaged picture ever carries either name, and a file put there by someone else (a
// symbolic link to a victim file among them) is never written, followed or removed.
#include "core/backend.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <new>
#include <pthread.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A fresh temporary name in `dir`, short enough beside any name the folder can hold.
std::string temporaryName(const std::string &dir) {
    static std::atomic<unsigned> counter{0};
    return dir + "/.blotterwhimsey-" + std::to_string(getpid()) + "-" +
           std::to_string(counter++) + "-" + std::to_string(time(nullptr)) + ".tmp";
}

// The file the picture is written into: an unnamed file in the folder `dir` where the
// file system has them (tempName stays empty), else a new file of a temporary name
// created exclusively (never through a link). -1 with errno on failure.
int createUnnamed(const std::string &dir, std::string &tempName) {
    tempName.clear();
#ifdef O_TMPFILE
    const int unnamed = open(dir.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0644);
    if (unnamed >= 0) return unnamed;
    if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL && errno != ENOENT) return -1;
#endif
    for (int tries = 0; tries < 100; tries++) {
        tempName = temporaryName(dir);
        const int flags = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;
        const int fd = open(tempName.c_str(), flags, 0644);
        if (fd >= 0) return fd;
        if (errno != EEXIST) break;
    }
    tempName.clear();
    return -1;
}

bool writeAll(int fd, const std::vector<uint8_t> &bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            if (n == 0) errno = EIO;
            return false;
        }
        done += (size_t)n;
    }
    return true;
}

// Writes the picture; a file-size limit gives EFBIG instead of ending the program by
// SIGXFSZ (held back on this thread for the write, and taken back if it came).
bool writePicture(int fd, const std::vector<uint8_t> &bytes, int &error) {
    sigset_t limit, saved;
    sigemptyset(&limit);
    sigaddset(&limit, SIGXFSZ);
    pthread_sigmask(SIG_BLOCK, &limit, &saved);
    bool written = writeAll(fd, bytes);
    error = errno;
    if (written && fsync(fd) != 0 && errno != EINVAL && errno != EROFS) written = false, error = errno;
    const timespec now = {0, 0};
    while (sigtimedwait(&limit, nullptr, &now) == SIGXFSZ) {
    }
    pthread_sigmask(SIG_SETMASK, &saved, nullptr);
    return written;
}

// Whether `name` is the file open on fd (and not something put in its place).
bool isOurFile(int fd, const std::string &name) {
    struct stat ours, named;
    return fstat(fd, &ours) == 0 && lstat(name.c_str(), &named) == 0 &&
           ours.st_dev == named.st_dev && ours.st_ino == named.st_ino;
}

// Gives the written file the name `name`; fails with EEXIST when that name is taken.
int linkAs(int fd, const std::string &tempName, const std::string &name) {
    if (!tempName.empty()) return link(tempName.c_str(), name.c_str());
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    if (linkat(AT_FDCWD, self.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0) return 0;
    if (errno != ENOENT) return -1;
    return linkat(fd, "", AT_FDCWD, name.c_str(), AT_EMPTY_PATH); // no /proc
}

struct Naming {
    int fd;
    const std::string &tempName;
    int error;
};

PictureNaming giveName(const char *name, void *context) {
    Naming &n = *(Naming *)context;
    if (linkAs(n.fd, n.tempName, name) == 0) return PICTURE_NAME_GIVEN;
    n.error = errno;
    return errno == EEXIST ? PICTURE_NAME_TAKEN : PICTURE_NAME_FAILED;
}

// Links the written file under the first free numbered name. False with errno.
bool nameFile(int fd, const std::string &tempName, std::string &name) {
    Naming naming{fd, tempName, EEXIST};
    if (coreNameNumbered(giveName, &naming, name) == PICTURE_NAME_GIVEN) return true;
    errno = naming.error;
    return false;
}

bool fail(std::string &reason, int error) {
    reason = strerror(error);
    return false;
}

bool saveNumbered(const std::vector<uint8_t> &bytes, std::string &reason) {
    std::string tempName, name;
    const int fd = createUnnamed(".", tempName);
    if (fd < 0) return fail(reason, errno);
    int error = 0;
    bool saved = writePicture(fd, bytes, error);
    if (saved && !nameFile(fd, tempName, name)) saved = false, error = errno;
    // A temporary name that someone replaced meanwhile was linked, not our picture.
    if (saved && !tempName.empty() && !isOurFile(fd, name)) {
        unlink(name.c_str());
        saved = false;
        error = EEXIST;
        name.clear();
    }
    if (!tempName.empty()) unlink(tempName.c_str());
    if (close(fd) != 0 && saved) {
        unlink(name.c_str());
        saved = false, error = errno;
    }
    return saved || fail(reason, error);
}

// The folder a temporary file for `path` goes in: its own, so that a rename can replace it.
std::string folderOf(const std::string &path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// Gives the unnamed file on fd a fresh temporary name in `dir`. False with errno.
bool linkTemporary(int fd, const std::string &dir, std::string &tempName) {
    for (int tries = 0; tries < 100; tries++) {
        const std::string name = temporaryName(dir);
        if (linkAs(fd, "", name) == 0) {
            tempName = name;
            return true;
        }
        if (errno != EEXIST) return false;
    }
    errno = EEXIST;
    return false;
}

// The picture written whole under a temporary name of its own beside `path`, then
// renamed over it: a failure leaves the file that was there, and no temporary file.
bool saveReplacing(const char *path, const std::vector<uint8_t> &bytes, std::string &reason) {
    const std::string dir = folderOf(path);
    std::string tempName;
    const int fd = createUnnamed(dir, tempName);
    if (fd < 0) return fail(reason, errno);
    int error = 0;
    bool saved = writePicture(fd, bytes, error);
    if (saved && tempName.empty() && !linkTemporary(fd, dir, tempName)) saved = false, error = errno;
    // Only the file this process made is ever renamed or removed.
    const bool ours = !tempName.empty() && isOurFile(fd, tempName);
    if (saved && !ours) saved = false, error = EEXIST;
    if (close(fd) != 0 && saved) saved = false, error = errno;
    if (saved && rename(tempName.c_str(), path) != 0) saved = false, error = errno;
    if (!saved && ours) unlink(tempName.c_str());
    return saved || fail(reason, error);
}

} // namespace

const bool kPlatformErrorsUnseen = false;

bool platformSaveNumbered(const std::vector<uint8_t> &bytes, std::string &reason) {
    try {
        return saveNumbered(bytes, reason);
    } catch (const std::bad_alloc &) {
        return fail(reason, ENOMEM);
    }
}

bool platformSaveReplacing(const char *path, const std::vector<uint8_t> &bytes,
                           std::string &reason) {
    try {
        return saveReplacing(path, bytes, reason);
    } catch (const std::bad_alloc &) {
        return fail(reason, ENOMEM);
    }
}
