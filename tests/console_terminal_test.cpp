// The console prompts of a real program on a terminal, typed into as a person would:
// each line is typed only once its question shows, so a prompt that waited for more
// input before asking would never be answered. Natively the program runs on a
// pseudo-terminal; the Windows build runs under Wine, whose console then reads the
// same terminal.
#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <csignal>
#include <poll.h>
#include <pty.h>
#include <string>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <vector>

namespace {

// What the terminal showed, letters and signs only: Wine's console draws blanks by
// moving the cursor, so control sequences and white space are left out.
std::string lettersOf(const std::string &raw) {
    std::string letters;
    for (size_t i = 0; i < raw.size(); i++) {
        const unsigned char c = (unsigned char)raw[i];
        if (c == 0x1b && i + 1 < raw.size() && raw[i + 1] == '[') {
            i += 2;
            while (i < raw.size() && !isalpha((unsigned char)raw[i]) && raw[i] != '~') i++;
            continue;
        }
        if (isgraph(c)) letters.push_back((char)c);
    }
    return letters;
}

struct Terminal {
    pid_t pid = -1;
    int master = -1;
    std::string raw;
};

// Starts the dialogue on a terminal of its own (its own session and process group).
Terminal startDialog() {
    Terminal t;
    t.pid = forkpty(&t.master, nullptr, nullptr, nullptr);
    if (t.pid == 0) {
        std::vector<const char *> argv;
        if (BW_DIALOG_LAUNCHER[0] != '\0') argv.push_back(BW_DIALOG_LAUNCHER);
        argv.push_back(BW_DIALOG_PROGRAM);
        argv.push_back(nullptr);
        execv(argv[0], (char *const *)argv.data());
        _exit(127);
    }
    return t;
}

// Reads what the terminal shows until its letters hold `wanted`, for up to ms.
bool waitForLetters(Terminal &t, const std::string &wanted, int ms) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (lettersOf(t.raw).find(wanted) == std::string::npos) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return false;
        pollfd p{t.master, POLLIN, 0};
        if (poll(&p, 1, (int)left.count()) <= 0) return false;
        char buf[512];
        const ssize_t n = read(t.master, buf, sizeof buf);
        if (n <= 0) return false; // the program ended
        t.raw.append(buf, (size_t)n);
    }
    return true;
}

// Wine's console reads the terminal key by key, in a mode of its own that it sets only
// when the program first reads; a line typed before that would reach the terminal's
// own line editing. A person types after the console is ready; so does this.
bool waitUntilReading(Terminal &t, int ms) {
    if (BW_DIALOG_LAUNCHER[0] == '\0') return true; // natively the terminal's own mode serves
    for (int waited = 0; waited < ms; waited += 10) {
        termios mode{};
        if (tcgetattr(t.master, &mode) == 0 && !(mode.c_lflag & ICANON)) return true;
        usleep(10 * 1000);
    }
    return false;
}

void typeLine(Terminal &t, const std::string &line) {
    ASSERT_TRUE(waitUntilReading(t, 10000)) << "the console never read the terminal";
    const std::string keys = line + "\r"; // Enter
    ASSERT_EQ(write(t.master, keys.data(), keys.size()), (ssize_t)keys.size());
}

void stop(Terminal &t) {
    if (t.pid > 0) {
        kill(-t.pid, SIGKILL); // the program and whatever it started (Wine's console)
        int status;
        waitpid(t.pid, &status, 0);
    }
    if (t.master >= 0) close(t.master);
}

struct DialogCase {
    const char *countLine;
    const char *answerLine;
    const char *result;
};

TEST(ConsoleOnATerminal, AsksAtOnceAndTakesTheAnswerTypedAfterTheQuestion) {
    const DialogCase cases[] = {
        {"3", "y", "result=31"},        // the caller takes the line end
        {"3 apples", "yes", "result=31"}, // the caller takes the blank: "apples" is dropped
        {"7", "n", "result=70"},
    };
    for (const DialogCase &c : cases) {
        SCOPED_TRACE(testing::Message() << "count line '" << c.countLine << "'");
        Terminal t = startDialog();
        ASSERT_GT(t.pid, 0) << "no pseudo-terminal";
        ASSERT_TRUE(waitForLetters(t, "Enterthenumberofshapestodraw:", 60000)) << t.raw;
        typeLine(t, c.countLine);
        EXPECT_TRUE(waitForLetters(t, "Continue?Y/N:", 10000))
            << "no question before the next line; the terminal showed: " << t.raw;
        typeLine(t, c.answerLine);
        EXPECT_TRUE(waitForLetters(t, c.result, 10000)) << "the terminal showed: " << t.raw;
        const std::string letters = lettersOf(t.raw);
        EXPECT_EQ(letters.find("Continue?Y/N:"), letters.rfind("Continue?Y/N:")) << "asked once";
        stop(t);
    }
}

} // namespace
