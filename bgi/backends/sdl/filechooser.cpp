// GTK 3 through dlopen: the program runs where GTK is not installed, and its own
// process never links it. GTK is used from one thread only, made on the first request
// and kept; the calls below are GTK 3's stable interface, declared here.
#include "backends/sdl/filechooser.h"
#include "backends/sdl/x11/x11.h"

#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <condition_variable>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>

namespace {

using Widget = void;
constexpr int kActionSave = 1;
constexpr int kResponseAccept = -3, kResponseCancel = -6;

struct Gtk {
    void (*disableSetlocale)(void);
    int (*initCheck)(int *argc, char ***argv);
    Widget *(*fileChooserDialogNew)(const char *title, Widget *parent, int action,
                                    const char *firstButton, ...);
    void (*setDoOverwriteConfirmation)(Widget *chooser, int confirm);
    void (*setCurrentName)(Widget *chooser, const char *name);
    int (*setCurrentFolder)(Widget *chooser, const char *folder);
    void (*setDefaultResponse)(Widget *dialog, int response);
    void (*setKeepAbove)(Widget *window, int above);
    Widget *(*fileFilterNew)(void);
    void (*fileFilterSetName)(Widget *filter, const char *name);
    void (*fileFilterAddPattern)(Widget *filter, const char *pattern);
    void (*addFilter)(Widget *chooser, Widget *filter);
    int (*dialogRun)(Widget *dialog);
    char *(*getFilename)(Widget *chooser);
    void (*widgetDestroy)(Widget *widget);
    int (*eventsPending)(void);
    int (*mainIteration)(void);
    void (*gFree)(void *memory);
};

template <typename F> bool bind(void *library, const char *symbol, F &into) {
    into = (F)dlsym(library, symbol);
    return into != nullptr;
}

// GTK loaded and started on this thread, or false with the reason.
bool startGtk(Gtk &g, std::string &error) {
    void *library = dlopen("libgtk-3.so.0", RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
        error = "the Save dialog needs GTK 3 (the package libgtk-3-0), which is not "
                "installed; F12 saves the picture as blotterwhimsey-N.bmp in the working "
                "directory.";
        return false;
    }
    const bool bound =
        bind(library, "gtk_disable_setlocale", g.disableSetlocale) &&
        bind(library, "gtk_init_check", g.initCheck) &&
        bind(library, "gtk_file_chooser_dialog_new", g.fileChooserDialogNew) &&
        bind(library, "gtk_file_chooser_set_do_overwrite_confirmation",
             g.setDoOverwriteConfirmation) &&
        bind(library, "gtk_file_chooser_set_current_name", g.setCurrentName) &&
        bind(library, "gtk_file_chooser_set_current_folder", g.setCurrentFolder) &&
        bind(library, "gtk_dialog_set_default_response", g.setDefaultResponse) &&
        bind(library, "gtk_window_set_keep_above", g.setKeepAbove) &&
        bind(library, "gtk_file_filter_new", g.fileFilterNew) &&
        bind(library, "gtk_file_filter_set_name", g.fileFilterSetName) &&
        bind(library, "gtk_file_filter_add_pattern", g.fileFilterAddPattern) &&
        bind(library, "gtk_file_chooser_add_filter", g.addFilter) &&
        bind(library, "gtk_dialog_run", g.dialogRun) &&
        bind(library, "gtk_file_chooser_get_filename", g.getFilename) &&
        bind(library, "gtk_widget_destroy", g.widgetDestroy) &&
        bind(library, "gtk_events_pending", g.eventsPending) &&
        bind(library, "gtk_main_iteration", g.mainIteration) &&
        bind(library, "g_free", g.gFree);
    if (!bound) {
        error = "the installed GTK 3 lacks a call that the file chooser needs.";
        return false;
    }
    // The program's own locale stays "C": GTK would otherwise set the user's for the
    // whole process, numbers' decimal comma and all.
    g.disableSetlocale();
    if (!g.initCheck(nullptr, nullptr)) {
        error = "GTK 3 cannot open the display for the file chooser.";
        return false;
    }
    x11HandleConnectionLoss(); // one message for a lost display, as at any other time
    return true;
}

void addFilter(Gtk &g, Widget *chooser, const char *name, const char *pattern) {
    Widget *filter = g.fileFilterNew();
    g.fileFilterSetName(filter, name);
    g.fileFilterAddPattern(filter, pattern);
    g.addFilter(chooser, filter);
}

std::string runDialog(Gtk &g, const std::string &suggested) {
    Widget *dialog = g.fileChooserDialogNew("Save image as", nullptr, kActionSave, "_Cancel",
                                            kResponseCancel, "_Save", kResponseAccept, nullptr);
    g.setDoOverwriteConfirmation(dialog, 1);
    g.setDefaultResponse(dialog, kResponseAccept);
    g.setKeepAbove(dialog, 1);
    char folder[4096];
    if (getcwd(folder, sizeof folder) != nullptr) g.setCurrentFolder(dialog, folder);
    g.setCurrentName(dialog, suggested.c_str());
    addFilter(g, dialog, "Bitmap files (*.bmp)", "*.bmp");
    addFilter(g, dialog, "All files", "*");
    std::string path;
    if (g.dialogRun(dialog) == kResponseAccept) {
        char *name = g.getFilename(dialog);
        if (name != nullptr) path = name;
        g.gFree(name);
    }
    g.widgetDestroy(dialog);
    while (g.eventsPending()) g.mainIteration(); // the dialog leaves the screen now
    return path;
}

struct Request {
    std::string suggested;
    void (*done)(const std::string &path, const std::string &error);
};

struct ChooserThread {
    std::mutex lock;
    std::condition_variable wake;
    bool started = false;
    bool busy = false; // a request waits or its dialog is open
    Request request;
};

ChooserThread &chooser() {
    static ChooserThread *instance = new ChooserThread; // lives as long as its thread
    return *instance;
}

void serve() {
    ChooserThread &c = chooser();
    Gtk gtk{};
    std::string startError;
    const bool ready = startGtk(gtk, startError);
    for (;;) {
        Request request;
        {
            std::unique_lock<std::mutex> guard(c.lock);
            c.wake.wait(guard, [&] { return c.busy; });
            request = c.request;
        }
        std::string path, error = startError;
        if (ready) {
            try {
                path = runDialog(gtk, request.suggested);
            } catch (const std::bad_alloc &) {
                error = "out of memory.";
            }
        }
        {
            std::lock_guard<std::mutex> guard(c.lock);
            c.busy = false;
        }
        request.done(path, error);
    }
}

} // namespace

namespace {

bool hasSessionBus() {
    const char *address = getenv("DBUS_SESSION_BUS_ADDRESS");
    if (address != nullptr && *address != '\0') return true;
    const char *runtime = getenv("XDG_RUNTIME_DIR");
    struct stat bus{};
    return runtime != nullptr && *runtime != '\0' &&
           stat((std::string(runtime) + "/bus").c_str(), &bus) == 0 && S_ISSOCK(bus.st_mode);
}

} // namespace

void fileChooserPrepare(void) {
    if (hasSessionBus()) return;
    setenv("GSETTINGS_BACKEND", "memory", 0); // not dconf, which needs the bus
    setenv("NO_AT_BRIDGE", "1", 0);           // no accessibility bus either
}

bool fileChooserStart(const char *suggested,
                      void (*done)(const std::string &path, const std::string &error),
                      std::string &error) {
    ChooserThread &c = chooser();
    std::lock_guard<std::mutex> guard(c.lock);
    if (c.busy) {
        error = "the Save dialog is already open.";
        return false;
    }
    if (!c.started) {
        try {
            std::thread(serve).detach();
        } catch (const std::system_error &e) {
            error = std::string("cannot start the Save dialog's thread: ") + e.what() + ".";
            return false;
        }
        c.started = true;
    }
    c.request = {suggested, done};
    c.busy = true;
    c.wake.notify_all();
    return true;
}
