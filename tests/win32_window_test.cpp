// Tests of the graphics layer's Win32 window, in-process: its kind of window, its
// system menu, keys posted to it as the keyboard's messages, F12's saving, closing and
// reopening. Under Wine with no X display the window is real but never shown.
#include "core/backend.h"
#include "bgi.h"
#include "bgitest.h"
#include "console.h"
#include "list.h"
#include "shell.h"
#include "testwindow.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

namespace {

class Win32WindowTest : public OpenWindowTest {
protected:
    static HWND window() { return bgiCurrentWindowHandle(); }
};

// A press of F12 as the keyboard gives it, first press or auto-repeat.
void pressF12(bool repeat = false) {
    const LPARAM lParam = 1 | (LPARAM)MapVirtualKeyW(VK_F12, MAPVK_VK_TO_VSC) << 16 |
                          (repeat ? (LPARAM)1 << 30 : 0);
    ASSERT_TRUE(PostMessageW(bgiCurrentWindowHandle(), WM_KEYDOWN, VK_F12, lParam));
}

void closeWindow() { ASSERT_TRUE(PostMessageW(bgiCurrentWindowHandle(), WM_CLOSE, 0, 0)); }

TEST_F(Win32WindowTest, IsACaptionedFixedSizeWindowWithTheTitle) {
    ASSERT_TRUE(IsWindow(window()));
    const LONG_PTR style = GetWindowLongPtrW(window(), GWL_STYLE);
    EXPECT_EQ(style & WS_CAPTION, WS_CAPTION);
    EXPECT_TRUE(style & WS_SYSMENU);
    EXPECT_TRUE(style & WS_MINIMIZEBOX);
    EXPECT_FALSE(style & WS_MAXIMIZEBOX) << "not maximisable";
    EXPECT_FALSE(style & WS_THICKFRAME) << "not resizable";
    EXPECT_TRUE(style & WS_VISIBLE);
    RECT client;
    ASSERT_TRUE(GetClientRect(window(), &client));
    EXPECT_EQ(client.right - client.left, 800);
    EXPECT_EQ(client.bottom - client.top, 600);
    wchar_t title[64] = {};
    GetWindowTextW(window(), title, 64);
    EXPECT_EQ(std::wstring(title), L"Blotterwhimsey test");
    DWORD process = 0;
    const DWORD thread = GetWindowThreadProcessId(window(), &process);
    EXPECT_EQ(process, GetCurrentProcessId());
    EXPECT_NE(thread, GetCurrentThreadId()) << "the window has a thread of its own";
}

TEST_F(Win32WindowTest, SystemMenuOffersSavingAndPrintingTheImage) {
    HMENU menu = GetSystemMenu(window(), FALSE);
    ASSERT_NE(menu, nullptr);
    const int count = GetMenuItemCount(menu);
    const wchar_t *const entries[] = {L"Save image as...", L"Print 2 inches wide...",
                                      L"Print 4.5 inches wide...", L"Print 7 inches wide..."};
    const int n = (int)(sizeof entries / sizeof entries[0]);
    ASSERT_GT(count, n);
    for (int i = 0; i < n; i++) {
        const UINT at = (UINT)(count - n + i);
        wchar_t text[64] = {};
        GetMenuStringW(menu, at, text, 64, MF_BYPOSITION);
        EXPECT_EQ(std::wstring(text), entries[i]);
        EXPECT_EQ(GetMenuState(menu, at, MF_BYPOSITION) & (MF_GRAYED | MF_DISABLED), 0u) << i;
    }
}

TEST_F(Win32WindowTest, KeysArriveInOrderWithSpecialKeysAsPairs) {
    EXPECT_EQ(kbhit(), 0);
    injectText("bQ");
    injectKey(TEST_KEY_F8);
    injectText("\xC3\xBF"); // y with diaeresis, code 255
    injectKey(TEST_KEY_ESCAPE);
    injectText("\xE2\x82\xAC" "e"); // the euro sign has no 8-bit code
    waitForInjectedKeys(); // a present posted behind them: every key is in the queue now
    const int expected[] = {'b', 'Q', 0, 66, -1, 27, 'e'}; // signed 8-bit values
    for (int code : expected) {
        ASSERT_EQ(kbhit(), 1) << "missing " << code;
        EXPECT_EQ(getch(), code);
    }
    EXPECT_FALSE(waitForQueuedKeys(100));
}

TEST_F(Win32WindowTest, GetchWaitsForAKeyTypedLater) {
    HWND w = window();
    HANDLE typist = CreateThread(
        nullptr, 0,
        [](void *target) -> DWORD {
            Sleep(100);
            PostMessageW((HWND)target, WM_CHAR, 'x', 1);
            return 0;
        },
        w, 0, nullptr);
    ASSERT_NE(typist, nullptr);
    EXPECT_EQ(getch(), 'x');
    WaitForSingleObject(typist, INFINITE);
    CloseHandle(typist);
}

// The colour of a pixel of a BMP file as Windows itself reads the file.
COLORREF bmpPixel(const std::filesystem::path &file, int x, int y, SIZE &size) {
    HBITMAP bitmap = (HBITMAP)LoadImageW(nullptr, file.c_str(), IMAGE_BITMAP, 0, 0,
                                         LR_LOADFROMFILE | LR_CREATEDIBSECTION);
    if (bitmap == nullptr) return CLR_INVALID;
    BITMAP info;
    GetObjectW(bitmap, sizeof info, &info);
    size = {info.bmWidth, info.bmHeight};
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, bitmap);
    const COLORREF color = GetPixel(dc, x, y);
    SelectObject(dc, old);
    DeleteDC(dc);
    DeleteObject(bitmap);
    return color;
}

TEST_F(Win32WindowTest, F12SavesThePictureAsANewBitmapAndOverwritesNothing) {
    namespace fs = std::filesystem;
    const fs::path dir = fs::temp_directory_path() / ("bw-save-" + std::to_string(GetCurrentProcessId()));
    fs::remove_all(dir);
    ASSERT_TRUE(fs::create_directory(dir));
    const fs::path previous = fs::current_path();
    fs::current_path(dir);
    std::ofstream(dir / "blotterwhimsey-1.bmp") << "an earlier file";

    setfillstyle(SOLID_FILL, YELLOW);
    setcolor(YELLOW);
    fillellipse(50, 70, 10, 10);
    pressF12();
    pressF12(true); // held down: no second file
    pressF12();
    injectText("z"); // handled after the saves
    ASSERT_TRUE(waitForQueuedKeys(3000));
    EXPECT_EQ(getch(), 'z');
    fs::current_path(previous);

    std::ifstream kept(dir / "blotterwhimsey-1.bmp");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "an earlier file");
    kept.close();
    for (const char *name : {"blotterwhimsey-2.bmp", "blotterwhimsey-3.bmp"}) {
        SIZE size{};
        EXPECT_EQ(bmpPixel(dir / name, 50, 70, size), RGB(0xFF, 0xFF, 0x55)) << name;
        EXPECT_EQ(bmpPixel(dir / name, 50, 90, size), RGB(0, 0, 0)) << name;
        EXPECT_EQ(size.cx, 800) << name;
        EXPECT_EQ(size.cy, 600) << name;
    }
    EXPECT_FALSE(fs::exists(dir / "blotterwhimsey-4.bmp"));
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 3)
        << "nothing else left behind";
    fs::remove_all(dir);
}

// This process's message box titled "Error" once one is open (at most `timeoutMs`), or
// null. Only this process's: the tests running beside it under the same Wine desktop
// show boxes of the same title.
HWND waitForOwnErrorBox(int timeoutMs) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        HWND box = nullptr;
        while ((box = FindWindowExW(nullptr, box, L"#32770", L"Error")) != nullptr) {
            DWORD owner = 0;
            GetWindowThreadProcessId(box, &owner);
            if (owner == GetCurrentProcessId()) return box;
        }
        if (std::chrono::steady_clock::now() >= end) return nullptr;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

// The text of this process's message box titled "Error" once one is open (at most 20 s),
// answered with its OK button as a user would; empty when none came.
std::wstring answerErrorBox() {
    HWND box = waitForOwnErrorBox(20000);
    if (box == nullptr) return {};
    wchar_t text[1024] = {};
    GetDlgItemTextW(box, 0xFFFF, text, 1024); // the box's text, a static control of ID -1
    SendMessageW(GetDlgItem(box, IDOK), BM_CLICK, 0, 0);
    return text;
}

// F12's failure is shown in the "Error" box, as the other failures are: a Windows user
// never sees standard error.
TEST_F(Win32WindowTest, F12sFailureIsShownInTheErrorBox) {
    if (GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") == nullptr)
        GTEST_SKIP() << "needs Wine's Z:\\proc, a folder where no file can be made";
    namespace fs = std::filesystem;
    const fs::path previous = fs::current_path();
    fs::current_path("Z:\\proc");
    std::wstring text;
    std::thread user([&] { text = answerErrorBox(); });
    pressF12();
    injectText("z"); // handled after the save and its box
    const bool taken = waitForQueuedKeys(30000);
    user.join();
    fs::current_path(previous);
    ASSERT_TRUE(taken);
    EXPECT_EQ(text.rfind(L"Cannot save the picture: ", 0), 0u)
        << "the box said: \"" << fs::path(text).string() << "\"";
    EXPECT_EQ(getch(), 'z');
}

// Whatever spoils the window, WM_PAINT puts the picture back from the window's own
// thread, while the main thread is busy elsewhere (here: asleep, as in a long command).
TEST_F(Win32WindowTest, RepaintsFromThePictureWhileTheMainThreadIsBusy) {
    setfillstyle(SOLID_FILL, LIGHTGREEN);
    setcolor(LIGHTGREEN);
    fillellipse(400, 300, 50, 50);
    bgiSync();
    HWND w = window();
    COLORREF spoiled = CLR_INVALID, repainted = CLR_INVALID;
    std::thread spoiler([&] {
        HDC dc = GetDC(w);
        const RECT all{0, 0, 800, 600};
        FillRect(dc, &all, (HBRUSH)GetStockObject(WHITE_BRUSH));
        spoiled = GetPixel(dc, 400, 300);
        ReleaseDC(w, dc);
        RedrawWindow(w, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW); // waits for WM_PAINT
        dc = GetDC(w);
        repainted = GetPixel(dc, 400, 300);
        ReleaseDC(w, dc);
    });
    Sleep(500);
    spoiler.join();
    EXPECT_EQ(spoiled, RGB(0xFF, 0xFF, 0xFF));
    EXPECT_EQ(repainted, RGB(0x55, 0xFF, 0x55));
}

TEST_F(Win32WindowTest, SyncReturnsOnceThePictureIsPresented) {
    for (int i = 0; i < 100; i++) {
        putpixel(i, i, i % 16);
        bgiSync();
    }
    EXPECT_EQ(getpixel(99, 99), 3);
}

using Win32WindowDeathTest = Win32WindowTest;

TEST_F(Win32WindowDeathTest, ClosingTheWindowEndsTheProcessWithZero) {
    EXPECT_EXIT(
        {
            closeWindow();
            for (;;) delay(1000); // the window thread ends the process
        },
        ::testing::ExitedWithCode(0), "");
}

TEST_F(Win32WindowDeathTest, ClosingInTheMiddleOfALongRedrawEndsWithZero) {
    EXPECT_EXIT(
        {
            List *shapes = listCreate();
            addRandomShapes(shapes, 100000);
            std::thread closer([] {
                Sleep(30);
                closeWindow();
            });
            closer.detach();
            for (;;) runCommand(shapes, 'D'); // ended from the window thread
        },
        ::testing::ExitedWithCode(0), "");
}

// The layer's errors in a real message box: titled "Error", holding the text, and the
// report returns only once the box is dismissed.
TEST(Win32ErrorBox, ShowsTheTextInAMessageBoxTitledErrorUntilDismissed) {
    std::atomic<bool> returned{false};
    std::thread reporter([&] {
        coreReportError("Cannot open the window: a test of the message box.");
        returned = true;
    });
    HWND box = waitForOwnErrorBox(10000);
    ASSERT_NE(box, nullptr) << "no message box titled Error";
    wchar_t text[128] = {};
    GetDlgItemTextW(box, 0xFFFF, text, 128); // a message box's text control
    EXPECT_EQ(std::wstring(text), L"Cannot open the window: a test of the message box.");
    Sleep(100);
    EXPECT_FALSE(returned) << "the report waits for the box to be dismissed";
    PostMessageW(box, WM_COMMAND, IDOK, 0);
    reporter.join();
    EXPECT_TRUE(returned);
}

TEST(Win32WindowReopen, ClosegraphDestroysTheWindowAndAnotherOpens) {
    ASSERT_TRUE(openDummyWindow());
    HWND first = bgiCurrentWindowHandle();
    ASSERT_TRUE(IsWindow(first));
    closegraph();
    EXPECT_FALSE(IsWindow(first));
    EXPECT_EQ(bgiCurrentWindowHandle(), nullptr);
    ASSERT_EQ(initwindow(321, 200, "Second", 10, 10, false, false), 0);
    HWND second = bgiCurrentWindowHandle();
    ASSERT_TRUE(IsWindow(second));
    RECT client;
    GetClientRect(second, &client);
    EXPECT_EQ(client.right, 321) << "an odd width: rows padded for the DIB";
    EXPECT_EQ(client.bottom, 200);
    // Without the close flag, closing the window ends nothing.
    PostMessageW(second, WM_CLOSE, 0, 0);
    PostMessageW(second, WM_CHAR, 'k', 1);
    ASSERT_TRUE(waitForQueuedKeys(3000));
    EXPECT_EQ(getch(), 'k');
    EXPECT_TRUE(IsWindow(second));
    closegraph();
}

// The window's own rectangle, frame and caption included, starts where initwindow says;
// the client area inside it has the asked size.
TEST(Win32WindowPlace, TheWindowsCornerIsTheAskedPositionAndItsClientAreaTheAskedSize) {
    const struct {
        int left, top, width, height;
    } cases[] = {{350, 250, 800, 600}, {0, 0, 800, 600}, {40, 30, 321, 200}};
    for (const auto &c : cases) {
        SCOPED_TRACE(std::to_string(c.left) + "," + std::to_string(c.top));
        ASSERT_EQ(initwindow(c.width, c.height, "Placed", c.left, c.top, false, false), 0);
        HWND w = bgiCurrentWindowHandle();
        RECT frame, client;
        ASSERT_TRUE(GetWindowRect(w, &frame));
        ASSERT_TRUE(GetClientRect(w, &client));
        EXPECT_EQ(frame.left, c.left);
        EXPECT_EQ(frame.top, c.top);
        EXPECT_EQ(client.right, c.width);
        EXPECT_EQ(client.bottom, c.height);
        POINT origin{0, 0};
        ClientToScreen(w, &origin);
        EXPECT_GT(origin.y, c.top) << "the caption is above the client area";
        EXPECT_LE(frame.right - frame.left, c.width + 2 * (origin.x - c.left) + 1);
        closegraph();
    }
}

} // namespace
