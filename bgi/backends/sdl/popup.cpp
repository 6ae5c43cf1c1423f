// The menu's two stages: the commands, then, for printing, the choice of printer. The
// Save dialog runs on its own thread and posts the chosen name back as an SDL event.
#include "backends/sdl/popup.h"

#include "core/backend.h"
#include "platform/posix/cups.h"
#include "backends/sdl/filechooser.h"
#include "backends/sdl/menu.h"
#include "core/picture/pdf.h"

#include <cstdio>
#include <new>
#include <string>

namespace {

enum Stage { STAGE_CLOSED, STAGE_COMMANDS, STAGE_PRINTERS };

// "Save image as...", then one entry for each of the core's widths; while a print is
// under way, one more that cancels it.
const char *const kCommandLabels[] = {"Save image as...", "Print 2 inches wide...",
                                      "Print 4.5 inches wide...", "Print 7 inches wide...",
                                      "Cancel printing"};
constexpr int kCancelEntry = 4;

// What a choice in the menu does, once the closed menu is off the screen.
enum Action { ACTION_NONE, ACTION_SAVE, ACTION_ASK_PRINTER, ACTION_PRINT, ACTION_CANCEL_PRINT };

struct Popup {
    Stage stage = STAGE_CLOSED;
    Action pending = ACTION_NONE;
    int pendingPrinter = 0;
    PopupMenu menu;
    double printWidth = 0;
    std::vector<CupsPrinter> printers;
    Uint32 replyEvent = (Uint32)-1; // the Save dialog's answer
    SDL_Keycode lastPressed = SDLK_UNKNOWN; // the key that went down last, repeats aside
    Uint32 printersEvent = (Uint32)-1; // the print thread's printers
    int width = 800, height = 600;  // the picture's size, from the last present
};

Popup &popup() {
    static Popup *instance = new Popup; // never destroyed, as the window's state
    return *instance;
}

void open(Popup &p, Stage stage, const std::vector<std::string> &labels, int x, int y,
          bool fromKeyboard) {
    MenuArea area{0, 0, p.width, p.height};
    windowVisibleArea(area.left, area.top, area.width, area.height);
    menuLayout(p.menu, labels, x, y, area, fromKeyboard);
    p.stage = stage;
}

void openCommands(Popup &p, int x, int y, bool fromKeyboard) {
    const int entries = corePrintJobRunning() ? kCancelEntry + 1 : kCancelEntry;
    open(p, STAGE_COMMANDS, {kCommandLabels, kCommandLabels + entries}, x, y, fromKeyboard);
}

// --- Saving ---

// On the dialog's thread: the answer goes to the window thread.
void dialogDone(const std::string &path, const std::string &error) {
    SDL_Event event;
    SDL_zero(event);
    event.type = popup().replyEvent;
    event.user.data1 = new (std::nothrow) std::string(path);
    event.user.data2 = new (std::nothrow) std::string(error);
    if (!windowPostEvent(event)) {
        delete (std::string *)event.user.data1;
        delete (std::string *)event.user.data2;
    }
}

void takeDialogReply(const SDL_Event &event) {
    std::string *path = (std::string *)event.user.data1, *error = (std::string *)event.user.data2;
    if (path != nullptr && !path->empty())
        coreSavePictureAs(path->c_str());
    else if (error != nullptr && !error->empty())
        coreReportError(("Cannot save the picture: " + *error).c_str());
    delete path;
    delete error;
}

void startSaveDialog() {
    std::string error;
    const unsigned long window = (unsigned long)(uintptr_t)backendHandle();
    if (!fileChooserStart("blotterwhimsey.bmp", window, dialogDone, error))
        coreReportError(("Cannot save the picture: " + error).c_str());
}

// --- Printing, on the print thread ---

// What the print thread is asked to do: find the printers (for the menu of printers)
// or print on the one chosen. Made for each job and freed by it.
struct PrintJob {
    double width = 0;
    std::string printer;  // empty: find the printers
    Uint32 printersEvent; // how the printers found go back to the window thread
};

CupsLimits printLimits() {
    CupsLimits limits;
    limits.cancel = &corePrintCancelled();
    return limits;
}

// On the print thread: the printers go to the window thread, for the menu.
void findPrinters(PrintJob &job) {
    auto *printers = new (std::nothrow) std::vector<CupsPrinter>;
    std::string error = "out of memory.";
    const CupsResult found = printers ? cupsListPrinters(*printers, error, printLimits()) : CUPS_FAILED;
    SDL_Event event;
    SDL_zero(event);
    event.type = job.printersEvent;
    event.user.data1 = printers;
    if (found == CUPS_DONE && windowPostEvent(event)) return;
    delete printers;
    if (found == CUPS_FAILED) coreReportError(("Cannot print the picture: " + error).c_str());
}

void runPrintJob(void *context) {
    PrintJob *job = (PrintJob *)context;
    if (job->printer.empty())
        findPrinters(*job);
    else
        corePrintPicture(job->width, job->printer.c_str()); // the core's checks and messages
    delete job;
}

void startPrintJob(Popup &p, const std::string &printer) {
    PrintJob *job = new (std::nothrow) PrintJob;
    std::string error = "out of memory.";
    if (job != nullptr) {
        job->width = p.printWidth;
        job->printer = printer;
        job->printersEvent = p.printersEvent;
        if (coreStartPrintJob(runPrintJob, job, error)) return;
    }
    delete job;
    coreReportError(("Cannot print the picture: " + error).c_str());
}

// The printers found: the menu of printers, where the command menu was.
void offerPrinters(Popup &p, std::vector<CupsPrinter> *found) {
    if (found == nullptr) return;
    p.printers.swap(*found);
    delete found;
    std::vector<std::string> labels;
    for (const CupsPrinter &printer : p.printers)
        labels.push_back("Print on " + printer.name + (printer.isDefault ? " (default)" : ""));
    open(p, STAGE_PRINTERS, labels, p.menu.left, p.menu.top, true);
}

// The picture `width` inches wide on `printer`; on whichever thread asks.
CupsResult printOn(const std::string &printer, double width, std::string &error) {
    std::vector<uint8_t> frame;
    int w = 0, h = 0;
    coreCopyFrame(frame, w, h);
    const std::vector<uint8_t> pdf = pdfOfPicture(frame.data(), w, h, width);
    if (!pdf.empty()) return cupsPrintPdf(printer, pdf, "Blotterwhimsey", error, printLimits());
    error = "the picture makes no page.";
    return CUPS_FAILED;
}

// Closes the menu and notes what the highlighted entry does: popupRunPending carries it
// out once the window shows the picture without the menu, so that a message box about
// it finds the window as it was.
void choose(Popup &p) {
    const int entry = p.menu.highlighted;
    const Stage stage = p.stage;
    p.stage = STAGE_CLOSED;
    p.pending = ACTION_NONE;
    if (entry < 0) return;
    if (stage == STAGE_COMMANDS && entry == 0) p.pending = ACTION_SAVE;
    if (stage == STAGE_COMMANDS && entry == kCancelEntry) p.pending = ACTION_CANCEL_PRINT;
    if (stage == STAGE_COMMANDS && entry > 0 && entry < kCancelEntry) {
        p.pending = ACTION_ASK_PRINTER;
        p.printWidth = kCorePrintWidthsInches[entry - 1];
    }
    if (stage == STAGE_PRINTERS && entry < (int)p.printers.size()) {
        p.pending = ACTION_PRINT;
        p.pendingPrinter = entry;
    }
}

// How many entries a turn of the mouse wheel scrolls a long menu.
constexpr int kWheelRows = 3;

bool isShift(SDL_Keycode key) { return key == SDLK_LSHIFT || key == SDLK_RSHIFT; }

// The Menu key, or Shift+F10 with the Shift pressed just before the F10: a Shift still
// held from the keys before, as typing tools leave it in a flood of keys, would open
// the menu on a plain F10.
bool opensMenu(const SDL_KeyboardEvent &key, SDL_Keycode pressedBefore) {
    if (key.repeat) return false;
    if (key.keysym.sym == SDLK_APPLICATION || key.keysym.sym == SDLK_MENU) return true;
    return key.keysym.sym == SDLK_F10 && (key.keysym.mod & KMOD_SHIFT) && isShift(pressedBefore);
}

PopupResult keyInMenu(Popup &p, const SDL_KeyboardEvent &key) {
    switch (key.keysym.sym) {
    case SDLK_UP:
    case SDLK_KP_8: menuMoveHighlight(p.menu, -1); break;
    case SDLK_DOWN:
    case SDLK_KP_2: menuMoveHighlight(p.menu, 1); break;
    case SDLK_HOME: menuHighlight(p.menu, 0); break;
    case SDLK_END: menuHighlight(p.menu, (int)p.menu.labels.size() - 1); break;
    case SDLK_PAGEUP: menuHighlight(p.menu, std::max(p.menu.highlighted, 0) - p.menu.shown); break;
    case SDLK_PAGEDOWN: menuHighlight(p.menu, p.menu.highlighted + p.menu.shown); break;
    case SDLK_RETURN:
    case SDLK_KP_ENTER:
    case SDLK_SPACE: choose(p); break;
    case SDLK_ESCAPE:
    case SDLK_APPLICATION:
    case SDLK_MENU: p.stage = STAGE_CLOSED; break;
    case SDLK_F10:
        if (!(key.keysym.mod & KMOD_SHIFT)) return POPUP_TAKEN;
        p.stage = STAGE_CLOSED; // Shift+F10 closes it as it opened it
        break;
    default: return POPUP_TAKEN;
    }
    return POPUP_CHANGED;
}

PopupResult eventInMenu(Popup &p, const SDL_Event &e) {
    switch (e.type) {
    case SDL_KEYDOWN: return keyInMenu(p, e.key);
    case SDL_KEYUP:
    case SDL_TEXTINPUT:
    case SDL_TEXTEDITING: return POPUP_TAKEN;
    case SDL_MOUSEWHEEL: {
        const int was = p.menu.first;
        menuScroll(p.menu, -kWheelRows * e.wheel.y);
        return p.menu.first == was ? POPUP_TAKEN : POPUP_CHANGED;
    }
    case SDL_MOUSEMOTION: {
        const int was = p.menu.highlighted;
        p.menu.highlighted = menuEntryAt(p.menu, e.motion.x, e.motion.y);
        return p.menu.highlighted == was ? POPUP_TAKEN : POPUP_CHANGED;
    }
    case SDL_MOUSEBUTTONDOWN:
        if (menuEntryAt(p.menu, e.button.x, e.button.y) >= 0) return POPUP_TAKEN;
        if (const int arrow = menuArrowAt(p.menu, e.button.x, e.button.y); arrow != 0) {
            menuScroll(p.menu, arrow * std::max(1, p.menu.shown - 1)); // a page, one entry kept
            return POPUP_CHANGED;
        }
        p.stage = STAGE_CLOSED; // a click beside the menu dismisses it
        return POPUP_CHANGED;
    case SDL_MOUSEBUTTONUP:
        if (e.button.button != SDL_BUTTON_LEFT) return POPUP_TAKEN;
        p.menu.highlighted = menuEntryAt(p.menu, e.button.x, e.button.y);
        if (p.menu.highlighted < 0) return POPUP_TAKEN;
        choose(p);
        return POPUP_CHANGED;
    case SDL_WINDOWEVENT:
        if (e.window.event != SDL_WINDOWEVENT_FOCUS_LOST) return POPUP_PASSED;
        p.stage = STAGE_CLOSED;
        return POPUP_CHANGED;
    default: return POPUP_PASSED;
    }
}

} // namespace

PopupResult popupTakeEvent(const SDL_Event &e) {
    Popup &p = popup();
    if (p.replyEvent == (Uint32)-1) {
        p.replyEvent = SDL_RegisterEvents(2);
        p.printersEvent = p.replyEvent + 1;
    }
    if (e.type == p.replyEvent) {
        takeDialogReply(e);
        return POPUP_TAKEN;
    }
    if (e.type == p.printersEvent) {
        offerPrinters(p, (std::vector<CupsPrinter> *)e.user.data1);
        return POPUP_CHANGED;
    }
    const SDL_Keycode pressedBefore = p.lastPressed;
    if (e.type == SDL_KEYDOWN && !e.key.repeat) p.lastPressed = e.key.keysym.sym;
    if (p.stage != STAGE_CLOSED) return eventInMenu(p, e);
    if (e.type == SDL_MOUSEBUTTONDOWN && e.button.button == SDL_BUTTON_RIGHT) {
        openCommands(p, e.button.x, e.button.y, false);
        return POPUP_CHANGED;
    }
    if (e.type == SDL_KEYDOWN && opensMenu(e.key, pressedBefore)) {
        openCommands(p, 0, 0, true);
        return POPUP_CHANGED;
    }
    return POPUP_PASSED;
}

bool popupRunPending(void) {
    Popup &p = popup();
    const Action action = p.pending;
    p.pending = ACTION_NONE;
    switch (action) {
    case ACTION_SAVE: startSaveDialog(); break;
    case ACTION_ASK_PRINTER: startPrintJob(p, ""); break;
    case ACTION_PRINT: startPrintJob(p, p.printers[p.pendingPrinter].name); break;
    case ACTION_CANCEL_PRINT: coreCancelPrintJob(); break;
    case ACTION_NONE: break;
    }
    return p.stage != STAGE_CLOSED;
}

bool popupPrintPicture(double widthInches, const char *chosen, std::string &printer,
                       std::string &error) {
    printer.clear();
    std::string name = chosen != nullptr ? chosen : "";
    if (name.empty()) {
        std::vector<CupsPrinter> printers;
        const CupsResult found = cupsListPrinters(printers, error, printLimits());
        if (found != CUPS_DONE) return found == CUPS_CANCELLED;
        name = printers[0].name;
    }
    const CupsResult printed = printOn(name, widthInches, error);
    if (printed == CUPS_DONE) printer = name;
    return printed != CUPS_FAILED;
}

bool popupShownOver(int width, int height) {
    Popup &p = popup();
    if (width > 0 && height > 0) {
        p.width = width;
        p.height = height;
    }
    return p.stage != STAGE_CLOSED;
}

void popupDrawOver(std::vector<uint8_t> &frame, int width, int height) {
    Popup &p = popup();
    p.width = width;
    p.height = height;
    coreDrawNotice(frame, width, height); // under the menu, which takes the keys
    if (p.stage == STAGE_CLOSED || frame.size() < (size_t)width * height) return;
    CoreOverlay overlay{&frame, width, height};
    menuDraw(p.menu, overlay);
}
