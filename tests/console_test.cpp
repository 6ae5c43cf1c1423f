// Tests of the console prompts through real standard input and output (a child
// process with pipes), and of batch generation against the rand sequence.
#include "console.h"
#include "readall.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <fcntl.h>
#if defined(__GLIBC__) || defined(_WIN32)
#include <malloc.h> // the size of an allocated block
#endif
#include <cstdio>
#include <functional>
#include <string>
#include <unistd.h>
#ifdef _WIN32
#include <filesystem>
#include <io.h>
#include <process.h>
#include <chrono>
#include <thread>
#else
#include <poll.h>
#include <pty.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#endif
#ifdef __EMSCRIPTEN__
#include <emscripten.h>
#endif
#ifndef O_BINARY
#define O_BINARY 0 // POSIX reads every file as it is
#endif

namespace {

struct ChildRun {
    std::string output; // what the child wrote to standard output
    long result = 0;
    std::string unread; // what was left in standard input afterwards
    int status = -1;
};

#if defined(__EMSCRIPTEN__) || defined(_WIN32)
// What fn leaves unread, and what it wrote, once standard input and output are set up.
void finishRun(ChildRun &run, const std::function<long()> &fn, const char *outPath, int terminal) {
    consoleForgetLine();
    run.result = fn();
    int ch;
    while ((ch = getchar()) != EOF) run.unread.push_back((char)ch);
    fflush(stdout);
    dup2(terminal, 1);
    close(terminal);
    const int out = open(outPath, O_RDONLY | O_BINARY);
    run.output = readAll(out);
    close(out);
    run.status = 0;
}
#endif

#if defined(_WIN32)
std::string scratchFile(const char *name) {
    return (std::filesystem::temp_directory_path() / (name + std::to_string(_getpid()))).string();
}

// No fork here: fn runs in this process, with standard input read from a pipe that a
// thread fills with `input` (in text mode, as a program's standard input comes) and
// standard output written to a file.
ChildRun runWithInput(const std::string &input, const std::function<long()> &fn) {
    const std::string outFile = scratchFile("console-output");
    ChildRun run;
    int fds[2];
    if (_pipe(fds, 4096, _O_TEXT) != 0) {
        ADD_FAILURE() << "no pipe";
        return run;
    }
    std::thread writer([&input, fd = fds[1]] {
        if (!input.empty() && _write(fd, input.data(), (unsigned)input.size()) != (int)input.size())
            ADD_FAILURE() << "the input was not written whole";
        _close(fd);
    });
    fflush(stdout);
    const int terminal = dup(1);
    clearerr(stdin); // the end of the previous case's input
    if (_dup2(fds[0], 0) != 0 || freopen(outFile.c_str(), "wb", stdout) == nullptr) {
        ADD_FAILURE() << "cannot replace the standard streams";
        writer.join();
        return run;
    }
    _close(fds[0]);
    finishRun(run, fn, outFile.c_str(), terminal);
    writer.join();
    return run;
}
#elif defined(__EMSCRIPTEN__)
// No fork and no pipes here: fn runs in this process, with standard input read from a
// file that holds `input` and standard output written to another file.
ChildRun runWithInput(const std::string &input, const std::function<long()> &fn) {
    const char *inPath = "/tmp/console-input", *outPath = "/tmp/console-output";
    ChildRun run;
    FILE *in = fopen(inPath, "wb");
    if (in == nullptr || fwrite(input.data(), 1, input.size(), in) != input.size()) ADD_FAILURE();
    if (in != nullptr) fclose(in);
    fflush(stdout);
    const int terminal = dup(1);
    if (freopen(inPath, "rb", stdin) == nullptr || freopen(outPath, "wb", stdout) == nullptr) {
        ADD_FAILURE() << "cannot replace the standard streams";
        return run;
    }
    finishRun(run, fn, outPath, terminal);
    return run;
}
#else
// Runs fn in a child whose standard input is `input` and whose standard output is
// captured; the child then reports fn's result and the input it left unread.
ChildRun runWithInput(const std::string &input, const std::function<long()> &fn) {
    int in[2], out[2], report[2];
    if (pipe(in) || pipe(out) || pipe(report)) return {};
    fflush(stdout);
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(in[0], 0);
        dup2(out[1], 1);
        close(in[1]);
        close(out[0]);
        close(report[0]);
        const long result = fn();
        std::string rest;
        int ch;
        while ((ch = getchar()) != EOF) rest.push_back((char)ch);
        fflush(stdout);
        const std::string message = std::to_string(result) + "\n" + rest;
        if (write(report[1], message.data(), message.size()) < 0) _exit(9);
        _exit(0);
    }
    close(in[0]);
    close(out[1]);
    close(report[1]);
    if (!input.empty() && write(in[1], input.data(), input.size()) < 0) ADD_FAILURE();
    close(in[1]);
    ChildRun run;
    run.output = readAll(out[0]);
    const std::string message = readAll(report[0]);
    close(out[0]);
    close(report[0]);
    run.status = reapChild(pid);
    const size_t newline = message.find('\n');
    if (newline != std::string::npos) {
        run.result = std::stol(message.substr(0, newline));
        run.unread = message.substr(newline + 1);
    }
    return run;
}
#endif

struct CountCase {
    const char *input;
    long expected;
    const char *unread;
};

TEST(PromptShapeCount, ReadsLikePercentIWithoutUndefinedCases) {
    const CountCase cases[] = {
        {"12\n", 12, "\n"},
        {" \t 12\n", 12, "\n"},
        {"012\n", 10, "\n"},
        {"0x1A\n", 26, "\n"},
        {"0X1A\n", 26, "\n"},
        {"-5\n", -5, "\n"},
        {"+7\n", 7, "\n"},
        {"0\n", 0, "\n"},
        {"08\n", 0, "8\n"},
        {"7 apples\n", 7, " apples\n"},
        {"\n\n  \n42\n", 42, "\n"},
        {"2147483647\n", INT_MAX, "\n"},
        {"2147483648\n", INT_MAX, "\n"},
        {"-2147483648\n", INT_MIN, "\n"},
        {"99999999999999999999999\n", INT_MAX, "\n"},
        {"-0x7fffffffffff\n", INT_MIN, "\n"},
        {"apples\n", 0, "apples\n"},
        {"-x\n", 0, "x\n"},
        {"0xg\n", 0, "g\n"},
        {"", 0, ""},
        {"   ", 0, ""},
        {"15", 15, ""},
    };
    for (const CountCase &c : cases) {
        SCOPED_TRACE(testing::Message() << "input '" << c.input << "'");
        const ChildRun run = runWithInput(c.input, [] { return (long)promptShapeCount(); });
        EXPECT_EQ(run.output, "\n\n\tEnter the number of shapes to draw: ") << "one prompt only";
        EXPECT_EQ(run.result, c.expected);
        EXPECT_EQ(run.unread, c.unread);
    }
}

struct ContinueCase {
    std::string input;
    long expected;
    int prompts;
};

TEST(AskContinue, TakesTheFirstCharacterOfALineAndAsksAgainOtherwise) {
    const ContinueCase cases[] = {
        {"y\n", 1, 1},
        {"Y\n", 1, 1},
        {"yes please\n", 1, 1},
        {"n\n", 0, 1},
        {"N\n", 0, 1},
        {"nope\n", 0, 1},
        {"\ny\n", 1, 2},
        {" y\nn\n", 0, 2},
        {"maybe\nperhaps\nY\n", 1, 3},
        {std::string(10000, 'x') + "\ny\n", 1, 2},
        {"", 0, 1},
        {"x\n", 0, 2}, // then the end of input: no endless asking
        {"\xff\nY\n", 1, 2},
    };
    for (const ContinueCase &c : cases) {
        SCOPED_TRACE(testing::Message() << "input '" << c.input.substr(0, 20) << "'");
        const ChildRun run = runWithInput(c.input, [] { return (long)askContinue(); });
        EXPECT_EQ(run.result, c.expected);
        std::string prompts;
        for (int i = 0; i < c.prompts; i++) prompts += "Continue? Y/N: ";
        EXPECT_EQ(run.output, prompts);
    }
}

TEST(AskContinue, DropsTheLineEndLeftByTheCountAndKeepsTheRestOfAnAnswer) {
    const ChildRun afterCount = runWithInput("3\ny and more\nnext\n", [] {
        const long count = promptShapeCount();
        return count * 10 + askContinue();
    });
    EXPECT_EQ(afterCount.result, 31) << "the line end after 3 is not an answer";
    EXPECT_EQ(afterCount.output,
              "\n\n\tEnter the number of shapes to draw: Continue? Y/N: ");
    EXPECT_EQ(afterCount.unread, " and more\nnext\n");

    const ChildRun twice = runWithInput("y tail\nN\n", [] { return askContinue() * 10 + askContinue(); });
    EXPECT_EQ(twice.result, 10) << "the second prompt drops the first answer's tail";
    EXPECT_EQ(twice.output, "Continue? Y/N: Continue? Y/N: ");
}

struct CallerReadCase {
    const char *input;
    int callerReads; // characters the caller takes with getchar between count and question
    long expected;
    int prompts;
    const char *unread;
};

// The caller reads on after the count itself: the question drops only what is left of
// the line that standard input delivered last, never a line the caller has not begun.
TEST(AskContinue, DropsOnlyWhatIsLeftOfTheLineTheCallerIsIn) {
    const CallerReadCase cases[] = {
        {"3\ny\n", 1, 31, 1, "\n"},          // the caller took the line end: y answers
        {"3\n\ny\n", 1, 31, 2, "\n"},       // then an empty line: asked again
        {"3 apples\ny\n", 1, 31, 1, "\n"},   // the caller took the blank: "apples" dropped
        {"3 apples\ny\n", 8, 31, 1, "\n"},   // the caller took the whole line
        {"3\nn\ny\n", 0, 30, 1, "\ny\n"},  // no caller read: the count's line end dropped
    };
    for (const CallerReadCase &c : cases) {
        SCOPED_TRACE(testing::Message() << "input '" << c.input << "', caller reads "
                                        << c.callerReads);
        const int callerReads = c.callerReads;
        const ChildRun run = runWithInput(c.input, [callerReads] {
            const long count = promptShapeCount();
            for (int i = 0; i < callerReads; i++) getchar();
            return count * 10 + askContinue();
        });
        EXPECT_EQ(run.result, c.expected);
        std::string prompts = "\n\n\tEnter the number of shapes to draw: ";
        for (int i = 0; i < c.prompts; i++) prompts += "Continue? Y/N: ";
        EXPECT_EQ(run.output, prompts);
        EXPECT_EQ(run.unread, c.unread);
    }
}

#if !defined(__EMSCRIPTEN__) && !defined(_WIN32)
// Reads the terminal's output for up to ms milliseconds, until `wanted` has appeared.
bool waitForOutput(int fd, const std::string &wanted, std::string &seen, int ms) {
    while (seen.find(wanted) == std::string::npos) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, ms) <= 0) return false;
        char buf[256];
        const ssize_t n = read(fd, buf, sizeof buf);
        if (n <= 0) return false;
        seen.append(buf, (size_t)n);
    }
    return true;
}

#else
// Input as a terminal gives it: one line per read, and the second line only once the
// output holds `question`, as a person types the answer after reading it.
struct PacedRun {
    long result = -1;
    bool askedFirst = false; // the question was out before the second line was read
};

#if defined(_WIN32)
bool fileHolds(const std::string &path, const std::string &wanted) {
    FILE *f = fopen(path.c_str(), "rb");
    if (f == nullptr) return false;
    std::string text;
    char buf[256];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, n);
    fclose(f);
    return text.find(wanted) != std::string::npos;
}

// The second line is written by a thread once the question shows, or after 5 s (then
// the question came too late: a person would still be waiting for it).
PacedRun runWithPacedLines(const std::string &first, const std::string &second,
                           const std::string &question, const std::function<long()> &fn) {
    const std::string outFile = scratchFile("console-paced-output");
    PacedRun paced;
    int fds[2];
    if (_pipe(fds, 4096, _O_TEXT) != 0) {
        ADD_FAILURE() << "no pipe";
        return paced;
    }
    if (_write(fds[1], first.data(), (unsigned)first.size()) != (int)first.size()) ADD_FAILURE();
    fflush(stdout);
    const int terminal = dup(1);
    clearerr(stdin);
    if (_dup2(fds[0], 0) != 0 || freopen(outFile.c_str(), "wb", stdout) == nullptr) {
        ADD_FAILURE() << "cannot replace the standard streams";
        return paced;
    }
    _close(fds[0]);
    std::thread typist([&, fd = fds[1]] {
        for (int waited = 0; waited < 5000 && !paced.askedFirst; waited += 10) {
            paced.askedFirst = fileHolds(outFile, question);
            if (!paced.askedFirst) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        if (_write(fd, second.data(), (unsigned)second.size()) != (int)second.size()) ADD_FAILURE();
        _close(fd);
    });
    ChildRun run;
    finishRun(run, fn, outFile.c_str(), terminal);
    typist.join();
    paced.result = run.result;
    return paced;
}
#else
// A character device that gives one line per read; when the second line is asked for,
// it notes whether the output file holds the question already.
EM_JS(void, makePacedDevice, (const char *path, const char *first, const char *second,
                              const char *outPath, const char *question), {
    var lines = [UTF8ToString(first), UTF8ToString(second)];
    var out = UTF8ToString(outPath), wanted = UTF8ToString(question);
    Module['pacedAskedFirst'] = 0;
    var device = FS.makedev(64, 0);
    FS.registerDevice(device, {
        read: function(stream, buffer, offset, length, position) {
            if (length === 0 || lines.length === 0) return 0;
            if (lines.length === 1)
                Module['pacedAskedFirst'] = FS.readFile(out, {encoding : 'utf8'}).indexOf(wanted) >= 0 ? 1 : 0;
            var line = lines.shift();
            for (var i = 0; i < line.length; i++) buffer[offset + i] = line.charCodeAt(i);
            return line.length;
        },
        write: function() { throw new FS.ErrnoError(29); },
    });
    var name = UTF8ToString(path);
    try { FS.unlink(name); } catch (e) {}
    FS.mkdev(name, device);
});
EM_JS(int, pacedAskedFirst, (void), { return Module['pacedAskedFirst']; });

PacedRun runWithPacedLines(const std::string &first, const std::string &second,
                           const std::string &question, const std::function<long()> &fn) {
    const char *inPath = "/tmp/console-paced-input", *outPath = "/tmp/console-paced-output";
    PacedRun paced;
    fflush(stdout);
    const int terminal = dup(1);
    if (freopen(outPath, "wb", stdout) == nullptr) {
        ADD_FAILURE() << "cannot replace standard output";
        return paced;
    }
    makePacedDevice(inPath, first.c_str(), second.c_str(), outPath, question.c_str());
    if (freopen(inPath, "rb", stdin) == nullptr) {
        ADD_FAILURE() << "cannot replace standard input";
        return paced;
    }
    ChildRun run;
    finishRun(run, fn, outPath, terminal);
    paced.result = run.result;
    paced.askedFirst = pacedAskedFirst() != 0;
    return paced;
}
#endif
#endif

// On a terminal a line arrives whole: once the caller has read it to its end, the
// question must appear at once, without waiting for another line.
TEST(AskContinue, OnATerminalAsksBeforeTheNextLineIsTyped) {
#if defined(__EMSCRIPTEN__) || defined(_WIN32)
    const PacedRun run = runWithPacedLines("3\n", "y\n", "Continue? Y/N: ", [] {
        const long count = promptShapeCount();
        getchar(); // the line end after the number
        return count * 10 + askContinue();
    });
    EXPECT_TRUE(run.askedFirst) << "the question did not come before the next line was read";
    EXPECT_EQ(run.result, 31) << "the y typed after the question answers it";
#else
    int master = -1, slave = -1;
    ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    termios mode{};
    ASSERT_EQ(tcgetattr(slave, &mode), 0);
    mode.c_lflag &= ~(tcflag_t)ECHO; // only the program's output comes back
    ASSERT_EQ(tcsetattr(slave, TCSANOW, &mode), 0);
    int report[2];
    ASSERT_EQ(pipe(report), 0);
    fflush(stdout);
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(slave, 0);
        dup2(slave, 1);
        close(master);
        close(report[0]);
        const long count = promptShapeCount();
        getchar(); // the line end after the number
        const std::string result = std::to_string(count * 10 + askContinue());
        if (write(report[1], result.data(), result.size()) < 0) _exit(9);
        _exit(0);
    }
    close(slave);
    close(report[1]);
    std::string seen;
    ASSERT_TRUE(waitForOutput(master, "draw: ", seen, 10000));
    ASSERT_EQ(write(master, "3\n", 2), 2);
    const bool asked = waitForOutput(master, "Continue? Y/N: ", seen, 5000);
    EXPECT_TRUE(asked) << "no question before the next line; the terminal showed: " << seen;
    ASSERT_EQ(write(master, "y\n", 2), 2);
    if (!asked) waitForOutput(master, "Continue? Y/N: ", seen, 5000);
    pollfd p{report[0], POLLIN, 0};
    const bool answered = poll(&p, 1, 5000) == 1;
    close(master); // a child still waiting now reads the end of input
    const std::string result = answered ? readAll(report[0]) : "";
    close(report[0]);
    reapChild(pid);
    EXPECT_EQ(result, "31") << "the y typed after the question answers it";
#endif
}

TEST(AllocShapeArray, GivesRoomForCountRecords) {
    // The room is the allocator's block size where it says it (and the sanitizer build
    // checks the writes).
    const auto room = [](Shape *block, int32_t records) {
#if defined(__GLIBC__)
        EXPECT_GE(malloc_usable_size(block), (size_t)records * sizeof(Shape)) << records << " records";
#elif defined(_WIN32)
        EXPECT_GE(_msize(block), (size_t)records * sizeof(Shape)) << records << " records";
#endif
        block[records - 1].size = 7;
        block[0].kind = 1;
    };
    for (int32_t count : {1, 3, 1000}) {
        Shape *shapes = allocShapeArray(count);
        room(shapes, count);
        free(shapes);
    }
    for (int32_t count : {0, -5}) { // room for one record
        Shape *one = allocShapeArray(count);
        room(one, 1);
        free(one);
    }
}

// Without fork (the browser's runtime, Windows) the exit would end this process: there
// the failure runs as a program of its own (FailureWritesTheMessageAndExitsWithOneInAProgram).
#if !defined(__EMSCRIPTEN__) && !defined(_WIN32)
TEST(AllocShapeArray, FailureWritesTheMessageAndExitsWithOne) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer reserves the address space that this test limits";
#else
    const ChildRun run = runWithInput("", [] {
        const rlimit limit{256L << 20, 256L << 20};
        setrlimit(RLIMIT_AS, &limit);
        allocShapeArray(INT32_MAX); // about 48 GB
        return 0L;
    });
    ASSERT_TRUE(WIFEXITED(run.status));
    EXPECT_EQ(WEXITSTATUS(run.status), 1);
    EXPECT_EQ(run.output, "Error creating array of shapes\n");
#endif
}
#endif

TEST(AddRandomShapes, AppendsInOrderFromTheRandSequenceAndKeepsTheCursor) {
    List *list = listCreate();
    Shape *first = shapeCreate();
    shapeInit(first, 1, 2, 3, 4, 5, 1);
    listInsert(list, first);
    listFirst(list);
    ListNode *cursor = list->cursor;

    srand(99);
    std::vector<int> r(12);
    for (int &v : r) v = rand();
    const int after = rand();
    srand(99);
    addRandomShapes(list, 2);
    EXPECT_EQ(rand(), after) << "six values of rand per shape";
    ASSERT_EQ(listCount(list), 3);
    EXPECT_EQ(list->head->data, first);
    EXPECT_EQ(list->cursor, cursor);
    const Shape *made[2] = {(const Shape *)list->head->next->data,
                            (const Shape *)list->tail->data};
    for (int i = 0; i < 2; i++) {
        const int *v = &r[6 * i];
        EXPECT_EQ(made[i]->x, v[0] % 801);
        EXPECT_EQ(made[i]->y, 30 + v[1] % 571);
        EXPECT_EQ(made[i]->size, 30 + v[2] % 237);
        EXPECT_EQ(made[i]->filled, v[3] % 2);
        EXPECT_EQ(made[i]->kind, v[4] % 3) << "the drawn kind is kept";
        EXPECT_EQ(made[i]->color, 1 + v[5] % 15);
    }

    srand(5);
    const int next = rand();
    srand(5);
    addRandomShapes(list, 0);
    addRandomShapes(list, -4);
    EXPECT_EQ(rand(), next) << "no rand value for no shape";
    EXPECT_EQ(listCount(list), 3);
    listDestroyWithData(list);
}

} // namespace
