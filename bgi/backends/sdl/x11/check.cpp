// The bounded display check: a connection of our own to a local X server, with a
// setup request written here, so that a server that takes connections and never
// answers is found within a time limit (libxcb would wait for it without one).
#include "backends/sdl/x11/internal.h"

#include <X11/Xauth.h>

#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// A socket connected to the local X server of display `number`: its abstract socket
// where there is one, else its socket file, as libxcb tries them; -1 if neither.
int localServerSocket(int number) {
    const std::string path = "/tmp/.X11-unix/X" + std::to_string(number);
    for (const bool abstract : {true, false}) {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        memcpy(address.sun_path + (abstract ? 1 : 0), path.data(), path.size());
        const socklen_t size =
            (socklen_t)(offsetof(sockaddr_un, sun_path) + (abstract ? 1 : 0) + path.size());
        const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0) return -1;
        if (connect(fd, reinterpret_cast<sockaddr *>(&address), size) == 0) return fd;
        close(fd);
    }
    return -1;
}

// The X connection setup request, with the display's MIT cookie where the authority
// file has one, so that the server can let it in without noting a refused client.
std::string setupRequest(int number) {
    char host[256] = "";
    gethostname(host, sizeof host - 1);
    const std::string display = std::to_string(number);
    char cookieName[] = "MIT-MAGIC-COOKIE-1";
    char *names[] = {cookieName};
    int nameSizes[] = {(int)strlen(cookieName)};
    Xauth *auth = XauGetBestAuthByAddr(FamilyLocal, (unsigned short)strlen(host), host,
                                       (unsigned short)display.size(), display.c_str(), 1,
                                       names, nameSizes);
    const std::string name = auth ? std::string(auth->name, auth->name_length) : "";
    const std::string data = auth ? std::string(auth->data, auth->data_length) : "";
    if (auth) XauDisposeAuth(auth);
    const auto padded = [](std::string text) { return text.append((4 - text.size() % 4) % 4, '\0'); };
    const uint16_t head[] = {11, 0, (uint16_t)name.size(), (uint16_t)data.size(), 0};
    std::string request(x11HostIsLsbFirst() ? "l" : "B");
    request.push_back('\0');
    request.append(reinterpret_cast<const char *>(head), sizeof head);
    return request + padded(name) + padded(data);
}

// Whether the local server took `request` and answered (or hung up) before `deadline`.
bool answersBefore(int fd, const std::string &request,
                          std::chrono::steady_clock::time_point deadline) {
    if (send(fd, request.data(), request.size(), MSG_NOSIGNAL) != (ssize_t)request.size())
        return true; // hung up at once: an answer, which the check then names
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return false;
        pollfd p{fd, POLLIN, 0};
        const int ready = poll(&p, 1, (int)left.count());
        if (ready > 0) return true;
        if (ready < 0 && errno != EINTR) return true; // not a hang; the check says what it is
    }
}

} // namespace

X11Check x11CheckDisplayWithin(int limitMs, std::string &error) {
    x11EndCheck();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
    if (!x11AuthorityReadable(error)) return X11_CHECK_FAILED;
    char *host = nullptr;
    int number = 0;
    const bool parsed = xcb_parse_display(nullptr, &host, &number, nullptr) != 0;
    const bool local = parsed && (*host == '\0' || strcmp(host, "unix") == 0);
    free(host);
    if (!local) return X11_CHECK_NOT_RUN;
    const int probe = localServerSocket(number);
    if (probe < 0) return X11_CHECK_NOT_RUN; // libxcb tries TCP next, which only a thread bounds
    const bool answered = answersBefore(probe, setupRequest(number), deadline);
    // Held until the check has its own connection: the server has a client meanwhile.
    const bool passed = answered && x11CheckDisplay(error);
    close(probe);
    if (!answered) error = coreNoAnswerWithin(limitMs);
    return passed ? X11_CHECK_PASSED : answered ? X11_CHECK_FAILED : X11_CHECK_TIMED_OUT;
}
