// GTK 3 through dlopen: the program runs where GTK is not installed, and its own
// process never links it. GTK is used from one thread only, made on the first request
// and kept; the calls below are GTK 3's stable interface, declared here.
#include "backends/sdl/filechooser.h"
#include "backends/sdl/x11/x11.h"

#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>

namespace {

using Widget = void;
constexpr int kActionSave = 1;
constexpr int kResponseAccept = -3, kResponseCancel = -6;

struct Rectangle {
    int x, y, width, height;
};
// GdkGeometry, for the largest size the dialog may take.
struct Geometry {
    int minWidth, minHeight, maxWidth, maxHeight, baseWidth, baseHeight, widthInc, heightInc;
    double minAspect, maxAspect;
    int gravity;
};
constexpr int kHintMaxSize = 1 << 2;
// The share of the screen's work area that the dialog may take at most, each way.
constexpr int kMaxSharePercent = 90;

struct Gtk {
    void (*disableSetlocale)(void);
    int (*initCheck)(int *argc, char ***argv);
    Widget *(*fileChooserDialogNew)(const char *title, Widget *parent, int action,
                                    const char *firstButton, ...);
    void (*setDoOverwriteConfirmation)(Widget *chooser, int confirm);
    void (*setCurrentName)(Widget *chooser, const char *name);
    int (*setCurrentFolder)(Widget *chooser, const char *folder);
    void (*setDefaultResponse)(Widget *dialog, int response);
    void (*realize)(Widget *widget);
    void *(*widgetWindow)(Widget *widget);
    void *(*defaultDisplay)(void);
    void (*displaySync)(void *display);
    void *(*foreignWindow)(void *display, unsigned long xid);
    void (*setTransientFor)(void *window, void *parent);
    void *(*monitorAt)(void *display, void *window);
    void (*workarea)(void *monitor, Rectangle *area);
    int (*origin)(void *window, int *x, int *y);
    int (*windowWidth)(void *window);
    int (*windowHeight)(void *window);
    void (*setGeometryHints)(Widget *window, Widget *geometryWidget, Geometry *geometry,
                             int hints);
    void (*getSize)(Widget *window, int *width, int *height);
    void (*move)(Widget *window, int x, int y);
    void (*presentWithTime)(Widget *window, uint32_t time);
    uint32_t (*serverTime)(void *window);
    unsigned long (*connect)(void *instance, const char *signal, void (*handler)(void),
                             void *data, void *destroy, int flags);
    unsigned (*idleAdd)(int (*function)(void *data), void *data);
    unsigned long (*x11DisplayType)(void);
    int (*isA)(void *instance, unsigned long type);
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

// Every GTK and GDK call that the chooser makes, or false when one is missing.
bool bindGtk(void *library, Gtk &g) {
    return bind(library, "gtk_disable_setlocale", g.disableSetlocale) &&
           bind(library, "gtk_init_check", g.initCheck) &&
           bind(library, "gtk_file_chooser_dialog_new", g.fileChooserDialogNew) &&
           bind(library, "gtk_file_chooser_set_do_overwrite_confirmation",
                g.setDoOverwriteConfirmation) &&
           bind(library, "gtk_file_chooser_set_current_name", g.setCurrentName) &&
           bind(library, "gtk_file_chooser_set_current_folder", g.setCurrentFolder) &&
           bind(library, "gtk_dialog_set_default_response", g.setDefaultResponse) &&
           bind(library, "gtk_widget_realize", g.realize) &&
           bind(library, "gtk_widget_get_window", g.widgetWindow) &&
           bind(library, "gdk_display_get_default", g.defaultDisplay) &&
           bind(library, "gdk_display_sync", g.displaySync) &&
           bind(library, "gdk_x11_window_foreign_new_for_display", g.foreignWindow) &&
           bind(library, "gdk_window_set_transient_for", g.setTransientFor) &&
           bind(library, "gdk_display_get_monitor_at_window", g.monitorAt) &&
           bind(library, "gdk_monitor_get_workarea", g.workarea) &&
           bind(library, "gdk_window_get_origin", g.origin) &&
           bind(library, "gdk_window_get_width", g.windowWidth) &&
           bind(library, "gdk_window_get_height", g.windowHeight) &&
           bind(library, "gtk_window_set_geometry_hints", g.setGeometryHints) &&
           bind(library, "gtk_window_get_size", g.getSize) &&
           bind(library, "gtk_window_move", g.move) &&
           bind(library, "gtk_window_present_with_time", g.presentWithTime) &&
           bind(library, "gdk_x11_get_server_time", g.serverTime) &&
           bind(library, "g_signal_connect_data", g.connect) &&
           bind(library, "g_idle_add", g.idleAdd) &&
           bind(library, "gdk_x11_display_get_type", g.x11DisplayType) &&
           bind(library, "g_type_check_instance_is_a", g.isA) &&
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
    if (!bindGtk(library, g)) {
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

// The dialog open now and the program's window, for the GTK thread's callbacks.
struct Shown {
    Gtk *gtk = nullptr;
    Widget *dialog = nullptr;
    void *parent = nullptr; // the program's window, as GDK knows it
};
Shown shown; // GTK thread only

// The dialog to the front with the keyboard: the window manager is asked to activate it,
// and without one GDK raises it and gives it the focus itself.
void bringForward() {
    if (shown.dialog == nullptr) return;
    Gtk &g = *shown.gtk;
    g.presentWithTime(shown.dialog, g.serverTime(g.widgetWindow(shown.dialog)));
}

int bringForwardOnce(void *) {
    bringForward();
    return 0; // G_SOURCE_REMOVE
}

// Once mapped, at the size GTK chose: centred on the program's window, inside the work
// area of its screen, and given the keyboard. A "map-event" handler, swapped: (data,
// event, widget); false lets GTK's own handlers have the event too.
int placeWhenMapped(void *, void *, void *) {
    Gtk &g = *shown.gtk;
    int width = 0, height = 0, x = 0, y = 0;
    g.getSize(shown.dialog, &width, &height);
    g.origin(shown.parent, &x, &y);
    Rectangle area{};
    g.workarea(g.monitorAt(g.defaultDisplay(), shown.parent), &area);
    x += (g.windowWidth(shown.parent) - width) / 2;
    y += (g.windowHeight(shown.parent) - height) / 2;
    x = std::max(area.x, std::min(x, area.x + area.width - width));
    y = std::max(area.y, std::min(y, area.y + area.height - height));
    g.move(shown.dialog, x, y);
    bringForward();
    return 0;
}

// The dialog belongs to the program's window: transient for it (kept above it, not above
// other programs), no larger than its screen's work area allows.
void belongTo(Gtk &g, Widget *dialog, unsigned long parentXid) {
    g.realize(dialog);
    void *display = g.defaultDisplay();
    const bool onX = display != nullptr && g.isA(display, g.x11DisplayType());
    shown.parent = onX && parentXid ? g.foreignWindow(display, parentXid) : nullptr;
    if (shown.parent == nullptr) return;
    g.setTransientFor(g.widgetWindow(dialog), shown.parent);
    Rectangle area{};
    g.workarea(g.monitorAt(g.defaultDisplay(), shown.parent), &area);
    Geometry most{};
    most.maxWidth = area.width * kMaxSharePercent / 100;
    most.maxHeight = area.height * kMaxSharePercent / 100;
    g.setGeometryHints(dialog, nullptr, &most, kHintMaxSize);
    g.connect(dialog, "map-event", (void (*)(void))placeWhenMapped, nullptr, nullptr,
              2 /* G_CONNECT_SWAPPED: the data first */);
}

std::string runDialog(Gtk &g, const std::string &suggested, unsigned long parentXid) {
    Widget *dialog = g.fileChooserDialogNew("Save image as", nullptr, kActionSave, "_Cancel",
                                            kResponseCancel, "_Save", kResponseAccept, nullptr);
    g.setDoOverwriteConfirmation(dialog, 1);
    g.setDefaultResponse(dialog, kResponseAccept);
    shown.gtk = &g;
    shown.dialog = dialog;
    belongTo(g, dialog, parentXid);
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
    shown.dialog = nullptr;
    g.widgetDestroy(dialog);
    while (g.eventsPending()) g.mainIteration(); // the dialog leaves the screen now
    // A round trip: the server has taken the dialog off the screen before the answer
    // reaches the window thread, whose present or box would otherwise come first under
    // load and leave the dialog's pixels on the picture.
    g.displaySync(g.defaultDisplay());
    return path;
}

struct Request {
    std::string suggested;
    unsigned long parent;
    void (*done)(const std::string &path, const std::string &error);
};

struct ChooserThread {
    std::mutex lock;
    std::condition_variable wake;
    bool started = false;
    bool busy = false; // a request waits or its dialog is open
    Request request;
    // GLib's g_idle_add, which any thread may call, once GTK has started.
    bool gtkReady = false;
    unsigned (*idleAdd)(int (*function)(void *data), void *data) = nullptr;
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
    if (ready) {
        std::lock_guard<std::mutex> guard(c.lock);
        c.idleAdd = gtk.idleAdd;
        c.gtkReady = true;
    }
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
                path = runDialog(gtk, request.suggested, request.parent);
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

bool fileChooserStart(const char *suggested, unsigned long parent,
                      void (*done)(const std::string &path, const std::string &error),
                      std::string &error) {
    ChooserThread &c = chooser();
    std::lock_guard<std::mutex> guard(c.lock);
    if (c.busy) {
        // Asked again while it is open: the dialog comes forward, on GTK's thread.
        if (c.gtkReady) c.idleAdd(bringForwardOnce, nullptr);
        return true;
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
    c.request = {suggested, parent, done};
    c.busy = true;
    c.wake.notify_all();
    return true;
}
