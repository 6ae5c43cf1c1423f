/*
 * One background thread polls a wake pipe, the listening socket and the open connections, throwing
 * away what it reads. The constructor starts that thread last, once the sockets and pipe exist;
 * the destructor wakes and joins it before closing them. The connection list and both counts are
 * shared under lock_, which waitFor takes afresh at each look.
 */
#include "silentserver.h"

#include <chrono>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

SilentServer::SilentServer() {
    listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    // Binding to port 0 lets the system choose; getsockname then writes the chosen port into
    // address. On failure port_ stays 0 and no thread starts.
    if (listener_ < 0 || bind(listener_, (sockaddr *)&address, sizeof address) != 0 ||
        listen(listener_, 16) != 0 || getsockname(listener_, (sockaddr *)&address, &size) != 0 ||
        pipe(wake_) != 0)
        return;
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] { serve(); });
}

SilentServer::~SilentServer() {
    if (thread_.joinable()) {
        if (write(wake_[1], "x", 1) < 0) {
            // the thread would still end at its next poll's timeout
        }
        thread_.join();
    }
    // After the join nothing else uses open_, so no lock is needed.
    for (int fd : open_) close(fd);
    for (int fd : {listener_, wake_[0], wake_[1]})
        if (fd >= 0) close(fd);
}

void SilentServer::serve() {
    for (;;) {
        std::vector<pollfd> watched = {{wake_[0], POLLIN, 0}, {listener_, POLLIN, 0}};
        {
            std::lock_guard<std::mutex> guard(lock_);
            for (int fd : open_) watched.push_back({fd, POLLIN, 0});
        }
        if (poll(watched.data(), watched.size(), 1000) < 0) return;
        if (watched[0].revents) return;
        std::lock_guard<std::mutex> guard(lock_);
        if (watched[1].revents & POLLIN) {
            const int fd = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd >= 0) open_.push_back(fd), accepted_++;
        }
        // Clients start at index 2; one accepted just above is first polled next round.
        for (size_t i = 2; i < watched.size(); i++) {
            if (!watched[i].revents) continue;
            char buffer[4096];
            // Of 5000 waiting bytes this takes 4096, and the next poll reports the other 904. End
            // of data and a read error both count as closed.
            if (read(watched[i].fd, buffer, sizeof buffer) > 0) continue; // heard, never answered
            close(watched[i].fd);
            std::erase(open_, watched[i].fd);
            closed_++;
        }
    }
}

int SilentServer::accepted() {
    std::lock_guard<std::mutex> guard(lock_);
    return accepted_;
}

int SilentServer::closedByPeer() {
    std::lock_guard<std::mutex> guard(lock_);
    return closed_;
}

bool SilentServer::waitFor(int n, bool closed, int timeoutMs) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        // Checked before the deadline, so a timeout of 0 still looks once.
        if ((closed ? closedByPeer() : accepted()) >= n) return true;
        if (std::chrono::steady_clock::now() >= end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}
