// The platform half of the graphics layer: the whole contract between the portable core
// (the BGI functions, the canvas, text, the key queue) and a platform. Each backend
// folder (backends/sdl, win32, web, none) implements every backend* function below and
// nothing else of the core; the platform services (platform/posix, windows, web, stdio)
// implement the platform* and streams* ones; the core* functions are what a backend may
// call back. "Main thread" is the thread that draws, the one that called initwindow; a
// backend may run a window thread of its own. "The lock" is the core's one lock over the
// canvas and the key queue: a function said to run "without the lock" must not be called
// with it held, as it takes it itself or waits for a thread that does.
#pragma once

#include "core/keytable.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct BackendWindowParams {
    int width, height; // the client area, in pixels
    int left, top;     // screen position of the window's top-left corner: its frame's
                       // where the window system draws one, else the client area's
    const char *title; // the caption, never null
};

// --- Implemented by each backend ---

// Opens the window and returns once it is on the screen, showing the canvas as it is:
// true, or false with the platform's reason in `error` (the core prefixes "Cannot open
// the window: "). Main thread, the core's lock not held.
bool backendOpen(const BackendWindowParams &params, std::string &error);
// Closes the window opened by backendOpen and stops its thread. Main thread, without
// the lock.
void backendClose(void);
// The canvas changed: have it shown within a frame. Called on the main thread after a
// drawing call, without the lock, at most once until the backend calls
// corePresentStarted; so it may be as costly as posting one message.
void backendPresentSoon(void);
// The program waits (delay, getch) with drawing not yet shown: have it shown at once,
// without waiting for that. Main thread.
void backendPresentPromptly(void);
// Shows everything drawn so far and returns once it is on the screen; a backend with a
// window thread has that thread present, as it does for the program's drawing. Main
// thread, without the lock.
void backendPresentNow(void);
// Returns once the window has handled every event that reached it before the call,
// and presented. Main thread, without the lock.
void backendSyncEvents(void);
// Brings the window to the front and gives it the keyboard. Main thread.
void backendRaise(void);
// The platform's handle of the open window (an X window id, an HWND, ...); null when
// none is open. Main thread.
void *backendHandle(void);
// Shows `text` in a message box titled "Error" and returns once it is dismissed; false
// when no message box can be shown (the core then writes the text to standard error).
// Any thread; also called when no window is open.
bool backendShowError(const char *text);
// Sleeps ms (> 0) milliseconds; a backend without a thread of its own lets the
// platform's event handlers run meanwhile. Main thread, without the lock.
void backendDelay(int ms);
// Waits until a key may have arrived, or ms milliseconds at most (getch on an empty
// queue). Main thread, the lock not held.
void backendWaitForKey(int ms);
// Prints the picture (coreCopyFrame) `widthInches` wide, its proportions kept, centred
// on the printable area of the sheet, on `chosen`, the printer chosen in the window's
// menu; when null, on the one the user picks as the platform asks (its Print dialog) or
// else the default: true once printed, with the printer's name in `printer`, or when the
// user cancelled or the print went on to the print thread, `printer` left empty; false
// with the reason in `error`. The print thread, the window thread (a platform's Print
// dialog), or the main thread of a backend without a window thread.
bool backendPrintPicture(double widthInches, const char *chosen, std::string &printer,
                         std::string &error);

// --- Implemented by the platform services (platform/posix, windows, web, stdio) ---

// Writes the whole line to standard error, after whatever stdio holds for it. Never
// ends or stops the program, whatever standard error is (closed, a broken pipe, full).
// Any thread. (platform/posix and platform/stdio)
void streamsWriteError(const std::string &line);

// How an attempt to give the written picture a name went.
enum PictureNaming { PICTURE_NAME_GIVEN, PICTURE_NAME_TAKEN, PICTURE_NAME_FAILED };
// Writes `bytes` in full where no one reaches it by name, then gives it the first free
// name that coreNameNumbered offers, never replacing a file; false with the platform's
// reason in `reason`, leaving no file behind. The thread that runs the window's
// commands, without the lock.
bool platformSaveNumbered(const std::vector<uint8_t> &bytes, std::string &reason);
// Whether the program's standard error is out of its user's sight (a Windows program
// started from its icon): F12's failure is then shown in the "Error" box too.
extern const bool kPlatformErrorsUnseen;
// Writes `bytes` to the file `path` (UTF-8), replacing it only once the new file is
// complete; false with the platform's reason, the old file left as it was. As
// platformSaveNumbered.
bool platformSaveReplacing(const char *path, const std::vector<uint8_t> &bytes,
                           std::string &reason);

// --- Provided by the core, for backends ---

// The 16 BGI colours as 0xRRGGBB, the standard EGA/VGA palette.
extern const uint32_t kBgiPalette[16];

// Copies the canvas's pixels (colour numbers 0 to 15, row-major) into `into` under the
// lock and gives its size. Any thread.
void coreCopyFrame(std::vector<uint8_t> &into, int &width, int &height);
// A rectangle of the canvas in window coordinates: columns x to x + width - 1, rows y
// to y + height - 1; empty when width or height is 0.
struct CoreArea {
    int x, y, width, height;
};
// Writes the canvas's pixels of `area` into a backend's picture; `pixels` is the whole
// canvas, `stride` pixels a row. Runs with the core's lock held.
typedef void (*CoreConvertFn)(const uint8_t *pixels, int stride, const CoreArea &area,
                              void *context);
// Takes the area that drawing changed since the last take (the whole canvas when
// `whole`, as for a repaint that the window system asks for) and starts a new one;
// unless the area is empty and `convert` null, has `convert` write it while holding the
// lock, so drawing waits only for the changed rows. Returns the area. Any thread; call
// corePresentStarted first.
CoreArea coreTakeDamage(bool whole, CoreConvertFn convert, void *context);
// A present begins: the next drawing call asks for one again (backendPresentSoon).
// Call it before coreCopyFrame or coreTakeDamage, so that no drawing goes unshown.
void corePresentStarted(void);
// The longest a burst of drawing goes unshown: window threads present at least this
// often while drawing goes on.
constexpr uint32_t kCoreFrameMs = 16;
// For a window thread with a present due, `msSincePresent` after its last one: 0 when
// the present is due now, else how long it may wait. A burst of drawing is shown once
// it pauses for a moment, and at least once a frame while it goes on, so that
// presenting neither lags behind a command nor starves the drawing.
uint32_t coreMsUntilPresent(uint32_t msSincePresent);
// Appends key codes to the key queue, oldest first, and wakes a waiting getch. Codes
// beyond the queue's cap are dropped. Any thread.
void corePushKeys(const char *codes, size_t count);
// Waits on the key queue for up to ms milliseconds; for threaded backends'
// backendWaitForKey. Main thread, without the lock.
void coreWaitForKey(int ms);
// Whether closing the window ends the process (initwindow's closeflag). Any thread.
bool coreCloseEndsProcess(void);
// The picture as the bytes of a BMP file: 8 bits per pixel, the 16-colour palette.
// Any thread, without the lock.
std::vector<uint8_t> coreEncodeBmp(void);

// --- The window's commands, for backends to call from their events and menus ---

// A key press or typed character translated by the key table (keytable.h): queues its
// codes (taking the notice down: the user has gone on) and runs its command. The thread that takes the window's input.
void coreApplyKeyEffect(const KeyEffect &effect);
// The commands below run on the thread that takes the window's input (the window
// thread, or the main thread of a backend without one), without the lock.
//
// F12: saves the picture as blotterwhimsey-N.bmp in the working directory, the first N
// whose file does not exist, and says where in the notice; a failure is written to
// standard error as "cannot save the picture: <reason>." and shown in the notice.
void coreSavePicture(void);
// "Save image as...": saves the picture as the BMP file `path` (UTF-8), replacing it
// only once complete, and says so in the notice; a failure is shown as "Cannot save
// <path>: <reason>." (the path as coreShownPath gives it).
void coreSavePictureAs(const char *path);
// The widths the window's print entries offer, in inches.
constexpr double kCorePrintWidthsInches[3] = {2.0, 4.5, 7.0};
// Prints the picture `widthInches` wide on `chosen` (null: as the platform asks) with
// backendPrintPicture and names the printer in the notice; a failure is shown as
// "Cannot print the picture: <reason>."
void corePrintPicture(double widthInches, const char *chosen);
// How a print ended, said as corePrintPicture says it: the notice naming `printer` when
// `printed` (nothing when `printer` is empty: cancelled), else the box with `error`. For a
// backend whose print goes on on the print thread after backendPrintPicture returned.
void corePrintFinished(double widthInches, bool printed, const std::string &printer,
                       const std::string &error);
// The first numbered picture name that `give` accepts: offers blotterwhimsey-1.bmp,
// -2, ... in turn while it answers PICTURE_NAME_TAKEN, and gives its last answer (the
// name given in `name`). For platformSaveNumbered.
PictureNaming coreNameNumbered(PictureNaming (*give)(const char *name, void *context),
                               void *context, std::string &name);

// --- Drawing over the picture, for a backend's own menus ---

// A copy of the canvas's pixels (colour numbers, row-major, `width` a row) being drawn
// over before it is shown.
struct CoreOverlay {
    std::vector<uint8_t> *pixels;
    int width, height;
};
// The height of a line of overlay text, in pixels: the banner's face, or a fixed cell
// where no font is installed. The thread that draws the overlay.
int coreOverlayLineHeight(void);
// How wide `text` (Latin-1) is in the overlay's face; 0 without a face.
int coreOverlayTextWidth(const char *text);
// Fills columns x0 to x1 and rows y0 to y1 (inclusive, clipped to the copy) with `colour`.
void coreOverlayFill(CoreOverlay &overlay, int x0, int y0, int x1, int y1, uint8_t colour);
// Draws `text` (Latin-1) in `colour` with its cell's top-left corner at (x, y), clipped
// to the copy; nothing without a face.
void coreOverlayText(CoreOverlay &overlay, int x, int y, const char *text, uint8_t colour);

// --- The print thread, for backends with a window thread ---

// Runs `job(context)` on a print thread of its own and returns at once; false with the
// reason (`job` not run) while another print is under way or when no thread can start.
// Any thread.
bool coreStartPrintJob(void (*job)(void *context), void *context, std::string &error);
// Whether a print job is under way. Any thread.
bool corePrintJobRunning(void);
// Asks the print job under way to give up: it stops at its next wait and reports
// nothing. Any thread.
void coreCancelPrintJob(void);
// Set by coreCancelPrintJob until the next job starts: for the job's own waits.
const std::atomic<bool> &corePrintCancelled(void);

// --- The window's scale ---

// The largest scale a window takes.
constexpr int kCoreMaxScale = 8;
// How many screen pixels a side each canvas pixel takes, so that the picture is crisp
// on a high-density screen: the largest whole number not above the desktop's scale
// (`desktopScale`, 1.0 on an ordinary screen, 2.0 at 192 dpi) at which the canvas of
// `width` x `height` still fits the room that the window has where it opens: from its
// corner to the right and bottom edges of the screen's work area, less its frame; at
// least 1. Any thread: it reads nothing but its arguments.
int coreWindowScale(double desktopScale, int roomWidth, int roomHeight, int width, int height);

// --- The window thread's start, for backends with a window thread ---

// How long backendOpen waits for a window thread to open its window.
constexpr int kCoreWindowStartLimitMs = 10000;
// The time a wait on the window system takes at most: `limitMs`, or the shorter time
// that the environment variable BW_TEST_LIMIT_MS names. That variable is for tests
// only: those of a window system that never answers, which need not wait out the real
// limits. A value that is not a whole number of milliseconds from 1 is reported once and
// ignored. Any thread.
int coreWaitLimitMs(int limitMs);
enum WindowStart { WINDOW_STARTED, WINDOW_START_FAILED, WINDOW_START_TIMED_OUT };
// "the window system did not answer within N seconds." for a limit of `limitMs`.
std::string coreNoAnswerWithin(int limitMs);
// Runs `run(params)` on a new window thread (params.title copied for it) and waits, at
// most `limitMs`, until the thread reports with coreWindowStartDone or ends. Failure
// reasons in `error`: the thread's own, "cannot start the window thread: ...", "out of
// memory.", "the window system did not answer within N seconds." (the thread is then
// left to itself) or "an earlier window is still starting." `systemStarted`: the window
// system is up already, started on this thread, so the layer's own start-up work begins
// at once rather than on the window thread's word. Main thread.
WindowStart coreStartWindowThread(void (*run)(const BackendWindowParams &params),
                                  const BackendWindowParams &params, bool systemStarted,
                                  int limitMs, std::string &error);
// From the window thread: its window system is up, and the window thread starts no
// process of its own from here until its window is open. The waiting main thread then
// does the layer's own start-up work (coreWhileWindowOpens) while the window opens.
void coreWindowSystemStarted(void);
// The layer's start-up work that can run while the window thread opens the window:
// loads the face that text of size 1 draws with. Main thread, called by
// coreStartWindowThread while it waits, without the lock.
void coreWhileWindowOpens(void);
// From the window thread: its window is open (`opened`), or could not be opened for
// `error`. False when the main thread no longer waits: the thread cleans up and
// returns. Running out of memory later ends the process with a message.
bool coreWindowStartDone(bool opened, const std::string &error);
// Waits for the window thread, asked to end, to end. Main thread, without the lock.
void coreJoinWindowThread(void);
// Writes one line "blotterwhimsey: <text>" to standard error; never fails the program,
// whatever standard error is. Any thread.
void coreMessage(const char *text);
// Shows an error as the layer does (backendShowError, else standard error). Any
// thread, without the lock.
void coreReportError(const char *text);
// The one way the layer ends the process: flushes the standard streams and exits at
// once with `status`, without static destructors (the other thread may still run).
// Any thread.
[[noreturn]] void coreEndProcess(int status);

// --- The notice over the picture, and the text of messages ---

// How long a notice stays up, unless a key or another notice ends it first.
constexpr int kCoreNoticeMs = 5000;
// Puts up `text` (UTF-8, made a sentence) as the notice over the picture for
// kCoreNoticeMs, in place of any other, and has it presented. Any thread.
void coreShowNotice(const std::string &text);
// Takes the notice down, if one is up, and has the picture presented without it.
void coreEndNotice(void);
// How long the notice that is up stays, in ms (at least 1); -1 when none is up. For
// the window thread, to present once more when it goes.
int coreNoticeMsLeft(void);
// The notice that is up, as shown; empty when none is.
std::string coreNoticeText(void);
// Draws the notice that is up, if any, over `frame` (a copy of the picture, colour
// numbers, `width` a row): a panel at the bottom edge with the text wrapped to the
// width. False, the frame untouched, when none is up. Any thread that presents.
bool coreDrawNotice(std::vector<uint8_t> &frame, int width, int height);
// `text` broken at spaces into lines that `measure` finds at most `limit` wide; a word
// wider than a line is cut where the line is full. At least one line.
std::vector<std::string> coreWrapText(const std::string &text, int limit,
                                      int (*measure)(const std::string &text, void *context),
                                      void *context);
// `text` with line breaks so that no line has more than `columns` characters, for
// message boxes that show each line as one.
std::string coreWrapColumns(const std::string &text, int columns);
// The widest line, in characters, of a message box's text.
constexpr int kCoreBoxColumns = 60;
// A path (bytes, meant as UTF-8) as the user would type it: its characters as they are,
// each byte that is no part of a UTF-8 character, and each control character, as \xNN.
std::string coreShownPath(const char *path);
// UTF-8 text in Latin-1, for the layer's own text face: characters beyond it as '?'.
std::string coreLatin1(const std::string &utf8);
// `text` as a sentence: trailing spaces dropped and a full stop added where it has none.
std::string coreSentence(const std::string &text);
