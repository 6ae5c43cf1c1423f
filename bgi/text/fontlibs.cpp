// FreeType and fontconfig through dlopen, by their sonames.
#include "text/fontlibs.h"

#include <dlfcn.h>

#include <mutex>

namespace {

// Loads a font library at its first use and hands out a table of its entry points, looked up by
// name. Both public functions go through open, which keeps the outcome in a static Opened, so a
// recorded failure is not tried again and later callers get the same error text.
template <typename Calls> struct Opened {
    std::once_flag once;
    bool usable = false;
    Calls calls{};
    std::string error;
};

template <typename F> bool bind(void *library, const char *symbol, F &into) {
    into = (F)dlsym(library, symbol);
    return into != nullptr;
}

bool bindAll(void *library, FreeTypeCalls &c) {
    bool all = true;
// The && stops the lookups at the first missing symbol and leaves later members null; usable then
// stays false, so a partly filled table is not handed out.
#define BW_BIND(name) all = all && bind(library, #name, c.name);
    BW_FREETYPE_CALLS(BW_BIND)
    return all;
}

bool bindAll(void *library, FontconfigCalls &c) {
    bool all = true;
    BW_FONTCONFIG_CALLS(BW_BIND)
#undef BW_BIND
    return all;
}

template <typename Calls>
const Calls *open(Opened<Calls> &o, const char *soname, const char *name, std::string &error) {
    std::call_once(o.once, [&] {
        // The handle is not closed, because the pointers in calls lead into the library.
        void *library = dlopen(soname, RTLD_NOW | RTLD_LOCAL);
        if (library == nullptr) {
            o.error = std::string("cannot load ") + name + " (" + soname + ")";
            return;
        }
        o.usable = bindAll(library, o.calls);
        if (!o.usable) o.error = std::string("the installed ") + name + " lacks a call that text needs";
    });
    if (o.usable) return &o.calls;
    error = o.error;
    return nullptr;
}

} // namespace

const FreeTypeCalls *freeTypeCalls(std::string &error) {
    static auto *freeType = new Opened<FreeTypeCalls>; // never destroyed: no order at exit
    return open(*freeType, "libfreetype.so.6", "FreeType", error);
}

const FontconfigCalls *fontconfigCalls(std::string &error) {
    static auto *fontconfig = new Opened<FontconfigCalls>;
    return open(*fontconfig, "libfontconfig.so.1", "fontconfig", error);
}
