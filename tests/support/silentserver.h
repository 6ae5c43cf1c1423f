// A print server that never answers: a loopback TCP listener that accepts every
// connection, reads what it is sent, and never writes a byte, as a hung or overloaded
// server does. For the tests of printing's deadlines.
#pragma once

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

class SilentServer {
public:
    // Listens on 127.0.0.1 at a port of the system's choice; port() is 0 when it cannot.
    SilentServer();
    ~SilentServer();
    int port() const { return port_; }
    // How many connections it has accepted so far.
    int accepted();
    // How many of those the other end has closed.
    int closedByPeer();
    // Waits until `accepted() >= n` (or `closedByPeer() >= n` when `closed`), at most
    // timeoutMs; whether it came.
    bool waitFor(int n, bool closed, int timeoutMs);

private:
    void serve();
    int listener_ = -1, port_ = 0, wake_[2] = {-1, -1};
    std::mutex lock_;
    std::vector<int> open_;
    int accepted_ = 0, closed_ = 0;
    std::thread thread_;
};
