// CUPS calls against servers that cannot or will not answer: each ends within its
// deadline, or soon after it is cancelled, with a cause the user can act on.
#include "platform/posix/cups.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>

#include "silentserver.h"

namespace {

// A port on which nothing listens: bound, never listened on, and let go.
int refusingPort() {
    // The port stays 0 in the zeroed address, so bind lets the system pick a free one and
    // getsockname reads back which. Closing the socket without listen leaves a loopback port that
    // refuses connections as long as no other program takes it.
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    bind(fd, (sockaddr *)&address, sizeof address);
    getsockname(fd, (sockaddr *)&address, &size);
    close(fd);
    return ntohs(address.sin_port);
}

// The result starts as CUPS_DONE, so a call that never sets it fails the tests, which expect
// CUPS_FAILED or CUPS_CANCELLED.
struct Outcome {
    CupsResult result = CUPS_DONE;
    std::string error;
};

// Runs `call` with CUPS_SERVER set to `server`, on a thread of its own (libcups reads the
// setting once per thread); waits for it at most 30 s.
template <typename Call> bool runAgainst(const std::string &server, Call call, Outcome &out) {
    // Set before the thread starts, because the new thread reads it on its first use of libcups.
    // The variable belongs to the whole process, so calls against different servers must run one
    // after another.
    setenv("CUPS_SERVER", server.c_str(), 1);
    // The thread writes through a reference to the caller's Outcome. The future's destructor joins
    // the thread, so that Outcome outlives the call even when the wait runs out.
    auto done = std::async(std::launch::async, [call, &out] { call(out); });
    return done.wait_for(std::chrono::seconds(30)) == std::future_status::ready;
}

// The assertion on an empty text leaves this helper before back() is called, which is undefined on
// an empty string. The listed words are raw system or library texts that tell a user nothing.
void expectPlainCause(const std::string &error) {
    ASSERT_FALSE(error.empty());
    EXPECT_EQ(error.back(), '.') << error;
    for (const char *leftover : {"Success", "Bad file descriptor", "Host is down", "Unavailable"})
        EXPECT_EQ(error.find(leftover), std::string::npos) << error;
}

TEST(CupsDeadlines, AServerThatCannotBeReachedIsNamedWithItsCause) {
    // The process id in the folder name keeps the path from matching one that exists.
    const std::string missing = "/tmp/bw-no-such-folder-" + std::to_string(getpid()) + "/cups.sock";
    // One server for each kind of failure: a closed TCP port, a socket path without a file, and a
    // name under .invalid, a domain reserved so that it never resolves.
    const struct {
        std::string server;
        std::string cause;
    } cases[] = {
        {"127.0.0.1:" + std::to_string(refusingPort()), "refused the connection."},
        {missing, "no print server was found at " + missing + "."},
        {"no-such-host.invalid", "is not found."},
    };
    for (const auto &c : cases) {
        Outcome out;
        ASSERT_TRUE(runAgainst(c.server, [](Outcome &o) {
            std::vector<CupsPrinter> printers;
            o.result = cupsListPrinters(printers, o.error, CupsLimits{});
        }, out)) << c.server << ": the call did not end";
        EXPECT_EQ(out.result, CUPS_FAILED) << c.server;
        EXPECT_NE(out.error.find(c.cause), std::string::npos) << c.server << ": " << out.error;
        expectPlainCause(out.error);
    }
}

TEST(CupsDeadlines, AServerThatNeverAnswersIsGivenUpAtTheDeadline) {
    SilentServer silent;
    ASSERT_NE(silent.port(), 0);
    const std::string server = "127.0.0.1:" + std::to_string(silent.port());
    CupsLimits limits;
    // 1000 ms is what the expected message below words as "1 second"; the two change together.
    limits.wholeMs = 1000;
    const std::vector<uint8_t> pdf(100, 'x');
    for (const bool printing : {false, true}) {
        Outcome out;
        ASSERT_TRUE(runAgainst(server, [&](Outcome &o) {
            std::vector<CupsPrinter> printers;
            o.result = printing ? cupsPrintPdf("pdf", pdf, "test", o.error, limits)
                                : cupsListPrinters(printers, o.error, limits);
        }, out)) << "the call did not end";
        EXPECT_EQ(out.result, CUPS_FAILED);
        EXPECT_EQ(out.error, "the print server at " + server + " did not answer within 1 second.")
            << (printing ? "printing" : "listing");
        expectPlainCause(out.error);
    }
    // At least two, not exactly two: one listing and one printing call, each of which may connect
    // more than once.
    EXPECT_GE(silent.accepted(), 2) << "each call reached the server";
    EXPECT_TRUE(silent.waitFor(silent.accepted(), true, 5000)) << "every connection was let go";
}

TEST(CupsDeadlines, ACancelledCallEndsSoonAndReportsNothing) {
    SilentServer silent;
    ASSERT_NE(silent.port(), 0);
    CupsLimits limits;
    limits.wholeMs = 120000; // only the cancel ends it within the test's time
    // Declared before the future, as is the outcome, so both are destroyed after it; its
    // destructor waits for the thread that still uses them.
    std::atomic<bool> cancel{false};
    limits.cancel = &cancel;
    Outcome out;
    setenv("CUPS_SERVER", ("127.0.0.1:" + std::to_string(silent.port())).c_str(), 1);
    auto done = std::async(std::launch::async, [&] {
        std::vector<CupsPrinter> printers;
        out.result = cupsListPrinters(printers, out.error, limits);
    });
    // Cancelling only after the connection is accepted makes the test interrupt a call in
    // progress, not one that has yet to start.
    ASSERT_TRUE(silent.waitFor(1, false, 10000)) << "the call never reached the server";
    cancel = true;
    // The 20 s allowed here are far below the 120 s deadline, so a call that ends in time was
    // ended by the cancel.
    ASSERT_EQ(done.wait_for(std::chrono::seconds(20)), std::future_status::ready)
        << "the cancelled call goes on";
    EXPECT_EQ(out.result, CUPS_CANCELLED) << out.error;
    EXPECT_TRUE(silent.waitFor(1, true, 5000)) << "the connection was let go";
}

} // namespace
